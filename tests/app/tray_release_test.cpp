// The tray's disconnect and quit items: the release line is logged first, the release runs without being
// awaited, disconnect brings the main window back, quit exits with code 0.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "app/app_config.h"
#include "app/tray.h"
#include "device/device_harness.h"

namespace lv {
namespace {

struct TrayCase {
  const char* item;
  bool connected;
  bool shows_main;
  std::optional<int> exit_code;
};

TEST(TrayRelease, DisconnectAndQuit) {
  const std::vector<TrayCase> cases = {
      {"disconnect", false, true, std::nullopt},
      {"disconnect", true, true, std::nullopt},
      {"quit", true, false, 0},
      {"show", true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.connected ? " connected" : " idle"));
    test::TempEnvironment env;
    test::DeviceHarness h;
    const AppConfig config = build_app_config();
    auto main_window = h.shell.create_window(config.main_window);
    ASSERT_TRUE(main_window.ok()) << main_window.error();
    auto tray = build_tray(h.shell, config, h.device_service);
    ASSERT_TRUE(tray.ok()) << tray.error();
    std::optional<device::OutgoingReceiver> consumer;
    const auto id = c.connected ? h.install_connection(consumer) : 0;

    h.shell.tray()->on_menu(c.item);
    const bool releases = std::string(c.item) != "show";
    const auto lines = env.log_lines();  // written before the handler returned
    ASSERT_EQ(lines.size(), releases ? 1u : 0u);
    if (releases) {
      EXPECT_NE(lines[0].find("] release: 用户主动断开（托盘菜单或退出）"), std::string::npos);
    }
    EXPECT_EQ(h.shell.exit_code(), c.exit_code);

    const std::size_t expected_events = releases && c.connected ? 1 : 0;
    h.wait_until([&] { return h.events("connection_disconnected").size() == expected_events; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto disconnects = h.events("connection_disconnected");
    ASSERT_EQ(disconnects.size(), expected_events);
    if (expected_events) {
      EXPECT_EQ(disconnects[0].payload["connectionId"], id);
    }
    // The pages learn that the user let go before the connection's end reaches them.
    std::vector<std::string> order;
    for (const auto& name : h.event_names())
      if (name == "tray_disconnect" || name == "connection_disconnected") order.push_back(name);
    std::vector<std::string> expected_order;
    if (std::string(c.item) == "disconnect") expected_order.push_back("tray_disconnect");
    if (expected_events) expected_order.push_back("connection_disconnected");
    EXPECT_EQ(order, expected_order);

    h.shell.run_pending();
    const auto log = h.shell.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "main.show") > 0, c.shows_main);
  }
}

// A page that guards its window (a firmware write runs) holds back the window's close, not the quit:
// the tray's quit logs the release and ends the program at once all the same.
TEST(TrayRelease, QuitEndsAtOnceWhileAFirmwareWriteRuns) {
  test::TempEnvironment env;
  test::DeviceHarness h;
  const AppConfig config = build_app_config();
  auto main_window = h.shell.create_window(config.main_window);
  ASSERT_TRUE(main_window.ok()) << main_window.error();
  ASSERT_TRUE(build_tray(h.shell, config, h.device_service).ok());
  main_window.value()->guard_close();

  h.shell.tray()->on_menu("quit");
  EXPECT_EQ(h.shell.exit_code(), std::optional<int>(0));
  EXPECT_EQ(env.log_lines().size(), 1u);
}

}  // namespace
}  // namespace lv
