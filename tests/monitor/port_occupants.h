#pragma once
// Processes that make the monitor's port look taken: a listener of another user, and a process of
// this user that looks like the monitor by its command line but listens nowhere. Both need root to
// switch users; start them before any thread of the test runs, since they fork.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <fstream>
#include <string>

#include "monitor/monitor_status.h"

namespace lv::test {

// A child of user nobody listening on 127.0.0.1:9753, or on [::]:9753 bound IPv6-only.
struct ForeignListener {
  enum class Address { Loopback, Ipv6OnlyWildcard };
  explicit ForeignListener(Address address = Address::Loopback) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
      asio::io_context io;
      asio::ip::tcp::acceptor acceptor(io);
      const bool v6 = address == Address::Ipv6OnlyWildcard;
      const asio::ip::tcp::endpoint at(v6 ? asio::ip::make_address("::") : asio::ip::make_address("127.0.0.1"),
                                       monitor::kMonitorPort);
      acceptor.open(at.protocol());
      acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
      if (v6) acceptor.set_option(asio::ip::v6_only(true));
      acceptor.bind(at);
      acceptor.listen();
      [[maybe_unused]] auto w = write(ready[1], "r", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    listening = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~ForeignListener() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  pid_t pid = -1;
  bool listening = false;
};

// A process of this user named "lumivorne-monitor" that holds no socket; returns once its command line shows.
struct LookAlikeMonitor {
  LookAlikeMonitor() {
    pid = fork();
    if (pid == 0) {
      execl("/bin/sleep", "lumivorne-monitor", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    for (std::string text; text.rfind("lumivorne-monitor", 0) != 0;) std::getline(std::ifstream(cmdline), text, '\0');
  }
  ~LookAlikeMonitor() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  LookAlikeMonitor(const LookAlikeMonitor&) = delete;
  LookAlikeMonitor& operator=(const LookAlikeMonitor&) = delete;
  pid_t pid = -1;
};

}  // namespace lv::test
