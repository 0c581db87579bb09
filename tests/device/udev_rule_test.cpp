// The keypad's udev rule: udev's own parser reads it without a complaint (Debian 12's udevadm has no
// "verify" yet, so the rule is loaded by "udevadm test" from a private rules folder), and it grants
// what it should and nothing more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace lv {
namespace {

namespace fs = std::filesystem;

const fs::path kRule = fs::path(LV_SOURCE_DIR) / "resources/udev/70-lumivorne-keypad.rules";

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "cannot run: " + command;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// What udev says about the rule files in `folder` when it loads them in place of /etc/udev/rules.d,
// in a mount namespace of its own so that nothing of the machine's udev changes.
std::string udev_complaints(const fs::path& folder) {
  const std::string script = "mount --bind '" + folder.string() +
                             "' /etc/udev/rules.d && mount -t tmpfs tmpfs /run && "
                             "udevadm test /sys/class/tty/tty0";
  const std::string out = run("unshare -m --propagation private sh -c \"" + script + "\"");
  std::string complaints;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(folder.string(), 0) == 0 || line.rfind("/etc/udev/rules.d/", 0) == 0) complaints += line + "\n";
  if (out.find("Reading rules file: /etc/udev/rules.d/") == std::string::npos)
    return "udev never read the folder:\n" + out;
  return complaints;
}

class UdevRule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "loading rules in a private mount namespace needs root";
    char pattern[] = "/tmp/lv-udev-XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  fs::path folder_;
};

TEST_F(UdevRule, UdevReadsItWithoutComplaint) {
  fs::copy_file(kRule, folder_ / kRule.filename());
  EXPECT_EQ(udev_complaints(folder_), "");

  // The same check catches a broken rule.
  std::ofstream(folder_ / "71-broken.rules") << "SUBSYSTEM==\"tty\", ATRS{idVendor}==\"1d50\", TAG+=\"uaccess\"\n";
  EXPECT_NE(udev_complaints(folder_).find("71-broken.rules"), std::string::npos);
}

TEST_F(UdevRule, GrantsTheSeatedUserTheKeypadSerialPortsOnly) {
  std::string rules;
  std::istringstream lines(read(kRule));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') rules += line + "\n";
  EXPECT_EQ(rules,
            "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1d50\", ATTRS{idProduct}==\"615e\", TAG+=\"uaccess\", "
            "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
  // Sorted before the seat rules that turn the tag into access.
  EXPECT_LT(kRule.filename().string(), "73-seat-late.rules");
  EXPECT_EQ(rules.find("MODE"), std::string::npos);
  EXPECT_EQ(rules.find("hidraw"), std::string::npos);
}

}  // namespace
}  // namespace lv
