// How the program treats serial ports that are not its own: as a user without access, as a scan past
// ports that another program holds, and past the port of its own connection.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "device/serial_port.h"
#include "device/serial_scan.h"
#include "device_harness.h"
#include "fixtures/pty_keypad.h"
#include "support/process.h"

namespace lv {
namespace {

using device::SerialPortInfo;

constexpr const char* kNobody = "65534";

std::string no_access_text(const std::string& path) {
  return "没有权限打开端口 " + path +
         "：请安装 Lumivorne Studio 的 udev 规则（70-lumivorne-keypad.rules），或将当前用户加入 dialout 组后重新登录";
}

gid_t dialout_gid() {
  const group* g = ::getgrnam("dialout");
  return g ? g->gr_gid : 20;
}

// Gives a port the owner and mode Debian gives /dev/ttyACM*: root:dialout 0660.
void as_debian_serial_port(const std::string& path) {
  ASSERT_EQ(::chown(path.c_str(), 0, dialout_gid()), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0) << std::strerror(errno);
}

// Runs the probe program as user nobody, with the given extra groups ("" for none); answers its output.
std::string as_nobody(const std::string& groups, const std::vector<std::string>& probe_args) {
  std::vector<std::string> argv = {"/usr/bin/setpriv", std::string("--reuid=") + kNobody,
                                   std::string("--regid=") + kNobody};
  if (groups.empty()) {
    argv.push_back("--clear-groups");
  } else {
    argv.push_back("--groups=" + groups);
  }
  argv.push_back(test::program("serial_access_probe"));
  argv.insert(argv.end(), probe_args.begin(), probe_args.end());
  test::Child child(argv);
  std::string out = child.rest();
  child.wait();
  return out;
}

class AsAnotherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to user nobody needs root";
  }
};

TEST_F(AsAnotherUser, ARefusedOpenSaysHowToGetAccess) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  as_debian_serial_port(port.path());
  EXPECT_EQ(as_nobody("", {"open", port.path()}), no_access_text(port.path()) + "\n");
  // The dialout group, one of the two ways the text names, opens it.
  EXPECT_EQ(as_nobody(std::to_string(dialout_gid()), {"open", port.path()}), "opened\n");
}

TEST_F(AsAnotherUser, AKeypadWhosePortsRefuseTheUserIsOneRowThatSaysSo) {
  fixtures::PtyKeypad keypad;
  as_debian_serial_port(keypad.studio.path());
  as_debian_serial_port(keypad.monitor.path());
  const json rows = json::parse(as_nobody("", {"scan", keypad.monitor.path(), keypad.studio.path()}));
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  // The row stands for the keypad under its first port.
  const std::string reason = no_access_text(keypad.monitor.path());
  EXPECT_EQ(rows[0], (json{{"label", "Zarvi Q.1 \u00B7 没有权限访问串口"},
                           {"id", keypad.monitor.path()},
                           {"kind", "busy"},
                           {"busyReason", reason},
                           {"connected", false}}));
}

TEST(SerialAccess, PermissionDeniedIsRetriedLikeTheOtherPassingFailures) {
  using K = device::OpenFailureKind;
  const std::vector<std::pair<K, bool>> cases = {
      {K::PermissionDenied, true}, {K::NoDevice, true},    {K::NotFound, true},      {K::WouldBlock, true},
      {K::TimedOut, true},         {K::Interrupted, true}, {K::InvalidInput, false}, {K::NotCharacterDevice, false},
      {K::Other, false},
  };
  for (const auto& [kind, retried] : cases) EXPECT_EQ(device::open_failure_is_retried(kind), retried) << int(kind);
  EXPECT_EQ(device::serial_error_text({device::OpenFailureKind::PermissionDenied, "Permission denied", "/dev/ttyACM0"}),
            no_access_text("/dev/ttyACM0"));
}

// Drops this process's effective user and groups to nobody for as long as it lives.
struct EffectivelyNobody {
  EffectivelyNobody() {
    groups.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    dropped = ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0;
  }
  ~EffectivelyNobody() {
    [[maybe_unused]] int r = ::seteuid(0);
    r = ::setegid(0);
    r = ::setgroups(groups.size(), groups.data());
  }
  std::vector<gid_t> groups;
  bool dropped = false;
};

TEST_F(AsAnotherUser, AConnectRefusedAccessTriesTenTimesBeforeTheAccessTextShows) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  as_debian_serial_port(port.path());
  test::DeviceHarness h;
  Answer a;
  std::chrono::steady_clock::duration took{};
  {
    EffectivelyNobody nobody;
    ASSERT_TRUE(nobody.dropped) << std::strerror(errno);
    const auto start = std::chrono::steady_clock::now();
    a = h.call("serial_connect", json{{"id", port.path()}});
    took = std::chrono::steady_clock::now() - start;
  }
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, no_access_text(port.path()));
  // Nine pauses of 250 ms between the ten opens: udev's grant of a fresh port gets its moment.
  EXPECT_GE(took, std::chrono::milliseconds(9 * 250));
}

bool same_settings(const termios& a, const termios& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int exclusive_mark(int fd) {
  int on = -1;
  return ::ioctl(fd, TIOCGEXCL, &on) == 0 ? on : -1;
}

device::ScanSources listing(std::vector<SerialPortInfo> ports) {
  device::ScanSources s;
  s.enumerate = [ports] { return std::optional(ports); };
  return s;
}

TEST(GentleScan, APortAnotherProgramHoldsKeepsItsSettingsBitForBit) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  // The other program: holds the port without a lock, at its own line settings.
  const int other = ::open(port.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  termios theirs{};
  ASSERT_EQ(::tcgetattr(other, &theirs), 0);
  theirs.c_cflag |= HUPCL | CRTSCTS;
  theirs.c_lflag |= ICANON | ECHO;
  ::cfsetspeed(&theirs, B115200);
  ASSERT_EQ(::tcsetattr(other, TCSANOW, &theirs), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(other, &before), 0);

  const auto list =
      device::scan_devices_blocking(std::nullopt, listing({{port.path(), false, 0, 0, std::nullopt, std::nullopt}}));
  ASSERT_EQ(list.size(), 1u);  // it opens, so it is listed
  termios after{};
  ASSERT_EQ(::tcgetattr(other, &after), 0);
  EXPECT_TRUE(same_settings(before, after)) << "the scan changed another program's line settings";
  EXPECT_EQ(exclusive_mark(other), 0);
  ::close(other);
}

TEST(GentleScan, TheConnectedKeypadPortIsNeverMarkedExclusiveAgain) {
  fixtures::PtyKeypad keypad;
  test::DeviceHarness h;
  Answer connected = h.call("serial_connect", json{{"id", keypad.studio.path()}});
  ASSERT_TRUE(connected.ok) << connected.value.dump();
  const int look = ::open(keypad.studio.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(look, 0);
  ASSERT_EQ(exclusive_mark(look), 0);

  const SerialPortInfo studio{keypad.studio.path(),     true,         device::kKeypadVendorId,
                              device::kKeypadProductId, std::nullopt, "SN1"};
  SerialPortInfo monitor = studio;
  monitor.path = keypad.monitor.path();
  const auto list = device::scan_devices_blocking(keypad.studio.path(), listing({monitor, studio}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].connected);
  EXPECT_EQ(exclusive_mark(look), 0) << "the scan left the connected port exclusive";
  ::close(look);
  h.call("transport_close");
}

TEST(GentleScan, TheProgramsOwnLineSettingsLeaveDtrAloneOnClose) {
  fixtures::PtyPort port(fixtures::PtyPort::Role::Studio);
  auto opened = device::open_serial_port(port.path());
  ASSERT_TRUE(opened.ok());
  termios settings{};
  ASSERT_EQ(::tcgetattr(opened.value().get(), &settings), 0);
  EXPECT_EQ(settings.c_cflag & HUPCL, 0u);
  EXPECT_EQ(exclusive_mark(opened.value().get()), 1);
  // Given up, the port carries no mark: a holder of another descriptor sees it cleared.
  const int look = ::open(port.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  opened = device::OpenResult::failure({});
  EXPECT_EQ(exclusive_mark(look), 0);
  ::close(look);
}

}  // namespace
}  // namespace lv
