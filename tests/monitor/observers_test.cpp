// The desktop observers on a platform without them: the two status records, key order included, and the
// fixed refusals, which touch nothing whatever the argument names.
#include <gtest/gtest.h>

#include "monitor/monitor_harness.h"

namespace lv {
namespace {

// Every path below `root`, sorted.
std::vector<std::string> tree_of(const std::filesystem::path& root) {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) paths.push_back(e.path().string());
  // The directory iterator gives its entries in no fixed order, so two walks of an unchanged tree
  // could differ; sorted, they can be compared with ==.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// dump() writes the members in the order the value holds them. The expected texts are not
// alphabetical ("supported" stands before "installed" and "active"), so a record that sorted its
// keys would fail although its values were right.
TEST(Observers, StatusRecordsListEveryKeyInOrderAndReportNothingInstalled) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const Answer trae = h.call("trae_observer_status");
  ASSERT_TRUE(trae.ok);
  EXPECT_EQ(trae.value.dump(),
            R"({"supported":false,"installed":false,"active":false,"shortcutInstalled":false,"exePath":null})");
  const Answer deepseek = h.call("deepseek_observer_status");
  ASSERT_TRUE(deepseek.ok);
  EXPECT_EQ(deepseek.value.dump(),
            R"({"supported":false,"installed":false,"needsUpdate":false,"navigationShortcutInstalled":false,)"
            R"("navigationActive":false,"cliPath":null})");
}

TEST(Observers, EveryOtherCommandRefusesWithItsFixedText) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  // A path naming a program that exists changes nothing.
  const std::string program = "/usr/bin/true";
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // The two commands that take a path here appear twice, once with a real program and once with
  // the path absent or null. Both rows expect the same text, so the refusal cannot depend on the
  // argument.
  const std::vector<Case> cases = {
      {"trae_observer_start", {{"exePath", program}}, "当前仅支持 Windows TRAE 观察器"},
      {"trae_observer_start", json::object(), "当前仅支持 Windows TRAE 观察器"},
      {"trae_observer_uninstall", json::object(), "当前仅支持 Windows TRAE 观察器"},
      {"trae_observer_create_shortcut", json::object(), "当前仅支持 Windows 桌面快捷方式"},
      {"trae_observer_remove_shortcut", json::object(), "当前仅支持 Windows 桌面快捷方式"},
      {"deepseek_observer_install", {{"cliPath", program}}, "当前仅支持 Windows DeepSeek 桌面版观察器安装"},
      {"deepseek_observer_install", {{"cliPath", nullptr}}, "当前仅支持 Windows DeepSeek 桌面版观察器安装"},
      {"deepseek_observer_uninstall", json::object(), "当前仅支持 Windows DeepSeek 桌面版观察器卸载"},
      {"deepseek_observer_create_shortcut", json::object(), "当前仅支持 Windows DeepSeek 桌面快捷方式"},
      {"deepseek_observer_remove_shortcut", json::object(), "当前仅支持 Windows DeepSeek 桌面快捷方式"},
      {"deepseek_observer_launch_monitored", json::object(), "当前仅支持 Windows DeepSeek 桌面监控版"},
  };
  // Taken after the environment and the harness are built, so whatever their setup creates is in
  // both snapshots and the comparison sees the commands alone.
  const auto before = tree_of(env.root);
  for (const auto& c : cases) {
    const Answer a = h.call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.value, json(c.error)) << c.command;
  }
  EXPECT_EQ(tree_of(env.root), before) << "an observer command touched the home folder";
}

// The argument's type is checked before the command runs: cliPath as 7 must give an error that
// names the key, not the fixed text. The table above shows the other side, where a null or absent
// cliPath passes this check and reaches the fixed refusal.
TEST(Observers, AWronglyTypedPathIsRefusedBeforeTheBody) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  for (const std::string command : {"deepseek_observer_install", "deepseek_observer_uninstall"}) {
    const Answer a = h.call(command, json{{"cliPath", 7}});
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.value.dump().find("cliPath"), std::string::npos) << a.value.dump();
  }
  const Answer a = h.call("trae_observer_start", json{{"exePath", true}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.value.dump().find("exePath"), std::string::npos) << a.value.dump();
}

}  // namespace
}  // namespace lv
