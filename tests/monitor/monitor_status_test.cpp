// Monitor status against a real stand-in monitor process on 127.0.0.1:9753, a foreign server on that
// port, and nothing at all. Holds the port's CTest resource lock.
#include "monitor/monitor_status.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <regex>

#include "../device/device_harness.h"
#include "monitor/monitor_dir.h"
#include "monitor/port_occupants.h"
#include "monitor/port_owner.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Checks when the monitor counts as running: the port must be open, its listener must belong to
// this user, and the listening socket must be the monitor's own. Tests with a real process follow
// one path: install_stand_in copies the package, run_script starts it, wait_for polls until the
// port opens, and then the status is read. Such a test ends with the stop script and a wait for
// the port to close, because the port is fixed and a leftover listener would spoil the next test.
int run_script(const fs::path& script) {
  // The variable stands in the command itself, so it applies to this one script and leaves the
  // test's environment alone. The quotes keep a path with blanks together.
  const std::string command = "LUMIVORNE_MONITOR_SUPERVISOR=detached sh '" + script.string() + "'";
  return std::system(command.c_str());
}

void install_stand_in(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path source = fs::path(LV_BINARY_DIR) / "stand-in-bundle/resources/monitor/linux";
  for (auto name : {"lumivorne-monitor", "install_launchagent.sh", "uninstall_launchagent.sh"})
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  // Writes the version tag the application compares with, so the copied files count as current.
  std::ofstream(dir / "version.txt") << monitor::kVersionTag;
}

// Polls up to 100 times with 50 ms between, about 5 s in all, then answers false. It serves both
// directions, since a process opens or closes the port some time after its script was run.
bool wait_for(bool want_open) {
  for (int i = 0; i < 100; ++i) {
    if (monitor::monitor_port_open() == want_open) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(MonitorStatus, StandInRunningReadsAsRunning) {
  test::TempEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  install_stand_in(dir);
  std::ofstream(dir / "harness_mode.txt") << " Claude\n";
  ASSERT_EQ(run_script(dir / "install_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(true));

  test::DeviceHarness h;
  Answer a = h.call("monitor_status");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value,
            (ordered_json{{"installed", true}, {"running", true}, {"version", "builtin-1.1.5"}, {"mode", "claude"}}));
  EXPECT_TRUE(monitor::local_monitor_current());

  // Two status reads 1 s apart share one process check.
  const auto checks = h.monitor_service.process_checks_run();
  EXPECT_TRUE(h.monitor_service.status().running);
  EXPECT_EQ(h.monitor_service.process_checks_run(), checks);

  ASSERT_EQ(run_script(dir / "uninstall_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(false));
  // The cached process check may still say yes at this moment; the closed port has to settle the
  // answer.
  EXPECT_FALSE(h.monitor_service.status().running);
  EXPECT_FALSE(fs::exists(dir / "monitor.pid"));
}

TEST(MonitorStatus, ForeignServerOnThePortIsNotTheMonitor) {
  test::TempEnvironment env;
  asio::io_context io;
  // No accept is needed: the kernel completes connections to a listening socket, so the port reads
  // as open.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  ASSERT_TRUE(monitor::monitor_port_open());
  test::AppHarness h;
  monitor::MonitorService service(h.runtime, h.shell);  // no earlier cached check
  const auto checks = service.process_checks_run();
  const auto s = service.status();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.installed);
  EXPECT_EQ(s.version, "");
  EXPECT_EQ(s.mode, "codex");
  // An open port is no proof, so it costs one look at the processes, which finds no monitor.
  EXPECT_EQ(service.process_checks_run(), checks + 1);
}

// One request to the port with the given Host header; answers the status line.
std::string status_line_for_host(const std::string& host) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  std::string request = "GET /live HTTP/1.1\r\n";
  // An empty host leaves the header out altogether, so that case tests a missing header, not an
  // empty one.
  if (!host.empty()) request += "Host: " + host + "\r\n";
  request += "Connection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  asio::streambuf answer;
  // This may read past the first line end; getline then takes the first line alone and leaves its
  // '\r' to be removed.
  asio::read_until(socket, answer, "\r\n");
  std::istream in(&answer);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TEST(MonitorStatus, StandInAnswersOnlyRequestsAddressedToItsOwnHost) {
  test::TempEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  install_stand_in(dir);
  ASSERT_EQ(run_script(dir / "install_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(true));
  struct Case {
    std::string host;
    std::string status;
  };
  for (const auto& c : {Case{"127.0.0.1:9753", "HTTP/1.0 200 OK"}, Case{"localhost:9753", "HTTP/1.0 200 OK"},
                        Case{"rebound.example:9753", "HTTP/1.0 403 Forbidden"},
                        Case{"127.0.0.1", "HTTP/1.0 403 Forbidden"}, Case{"", "HTTP/1.0 403 Forbidden"}}) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(status_line_for_host(c.host), c.status);
  }
  ASSERT_EQ(run_script(dir / "uninstall_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(false));
}

// The stand-in serves its time as the real monitor does: local time, as the user reads it.
TEST(MonitorStatus, StandInServesItsTimeAsTheUserReadsIt) {
  test::TempEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  install_stand_in(dir);
  ASSERT_EQ(run_script(dir / "install_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(true));
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  asio::write(socket,
              asio::buffer(std::string("GET /live HTTP/1.1\r\nHost: 127.0.0.1:9753\r\nConnection: close\r\n\r\n")));
  std::string answer;
  asio::error_code ec;
  // Reads until the server closes the connection. That end is reported as an error, which the
  // overload without `ec` would throw.
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  // Skips the blank line after the headers, 4 characters. Parsing without exceptions turns bad
  // JSON into a value that is no object, so the assertion below can print the whole answer.
  const auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  ASSERT_TRUE(body.is_object()) << answer;
  // A missing field gives "" and fails. The whole text has to match, so a "T" between date and
  // time or a zone at the end fails too.
  EXPECT_TRUE(std::regex_match(body.value("updated", ""), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << body.dump();
  ASSERT_EQ(run_script(dir / "uninstall_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(false));
}

TEST(MonitorStatus, ListenerOwnersComeFromTheSocketTables) {
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:2619 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 00000000:2619 00000000:0000 0A 00000000:00000000 00:00000000 00000000    33        0 2 1\n"
      "   2: 0100007F:2619 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n"
      "   3: 0200007F:2619 00000000:0000 0A 00000000:00000000 00:00000000 00000000    44        0 4 1\n"
      "   4: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000    55        0 5 1\n";
  EXPECT_EQ(monitor::loopback_listener_owners(v4, 9753), (std::vector<uid_t>{1000, 33}))
      << "listening on 127.0.0.1 or every address; not connected sockets, other loopback addresses or ports";
  std::vector<std::uint64_t> inodes;
  for (const auto& listener : monitor::loopback_listeners(v4, 9753)) inodes.push_back(listener.inode);
  EXPECT_EQ(inodes, (std::vector<std::uint64_t>{1, 2})) << "the inode follows the owner and the timeout";
  const std::string v6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid\n"
      "   0: 00000000000000000000000000000000:2619 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  7\n"
      "   1: 0000000000000000FFFF00000100007F:2619 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  8\n"
      "   2: 00000000000000000000000001000000:2619 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  9\n";
  EXPECT_EQ(monitor::loopback_listener_owners(v6, 9753), (std::vector<uid_t>{7, 8}));
  EXPECT_TRUE(monitor::loopback_listener_owners("", 9753).empty());
  // Lines that do not parse are skipped without an error; an empty table likewise gives no owners.
  EXPECT_TRUE(monitor::loopback_listener_owners("heading\ngarbage line\n  0: zz:zz", 9753).empty());
}

TEST(MonitorStatus, AnotherUsersListenerIsNeverTakenForTheMonitor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  test::TempEnvironment env;
  test::ForeignListener foreign;
  ASSERT_TRUE(foreign.listening);
  // Gives the process check something to find, so the other user's ownership of the port is what
  // must make running() say no.
  const test::LookAlikeMonitor look_alike;
  ASSERT_TRUE(monitor::monitor_port_open());
  EXPECT_FALSE(monitor::loopback_port_is_mine(monitor::kMonitorPort));
  test::AppHarness h;
  monitor::MonitorService service(h.runtime, h.shell);
  EXPECT_FALSE(service.running());
}

// Another user's socket bound IPv6-only on [::]:9753 takes no connection to 127.0.0.1, where this user's
// monitor listens.
TEST(MonitorStatus, AnotherUsersIpv6OnlyListenerLeavesThisUsersMonitorRunning) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  test::ForeignListener foreign(test::ForeignListener::Address::Ipv6OnlyWildcard);
  ASSERT_TRUE(foreign.listening);
  test::TempEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  install_stand_in(dir);
  ASSERT_EQ(run_script(dir / "install_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(true));
  // A wildcard IPv6 listener has the all-zero address that the table test above counts as a match.
  // The answer must still be yes with another user's socket of that kind present.
  EXPECT_TRUE(monitor::loopback_port_is_mine(monitor::kMonitorPort));
  {
    test::DeviceHarness h;
    EXPECT_TRUE(h.monitor_service.status().running);
  }
  ASSERT_EQ(run_script(dir / "uninstall_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(false));
}

// Another program of this user holds the port while a process only looks like the monitor (one that never
// got the port, say): the port's socket is none of the monitor's, so the monitor is not running.
TEST(MonitorStatus, ThisUsersOtherProgramOnThePortIsNotTheMonitor) {
  test::TempEnvironment env;
  const test::LookAlikeMonitor look_alike;
  asio::io_context io;
  asio::ip::tcp::acceptor other(io, {asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  ASSERT_TRUE(monitor::monitor_port_open());
  // The port is this user's and a process looks like the monitor, so each check alone says yes.
  // running() must also tie the listening socket to that process.
  ASSERT_TRUE(monitor::loopback_port_is_mine(monitor::kMonitorPort));
  test::AppHarness h;
  monitor::MonitorService service(h.runtime, h.shell);
  EXPECT_TRUE(service.process_running_cached());
  EXPECT_FALSE(service.running());
}

TEST(MonitorStatus, NothingOnThePortCostsNoProcessCheck) {
  test::TempEnvironment env;
  // A monitor left over from another test would make the expectations below meaningless, so the
  // test stops here if the port is open.
  ASSERT_FALSE(monitor::monitor_port_open());
  test::DeviceHarness h;
  // Compared as a difference, so checks made while the harness was set up do not matter.
  const auto checks = h.monitor_service.process_checks_run();
  Answer a = h.call("monitor_status");
  EXPECT_EQ(a.value, (ordered_json{{"installed", false}, {"running", false}, {"version", ""}, {"mode", "codex"}}));
  EXPECT_EQ(h.monitor_service.process_checks_run(), checks);
}

}  // namespace
}  // namespace lv
