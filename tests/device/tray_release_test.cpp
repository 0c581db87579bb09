// The tray's disconnect and quit items: the release line is logged first, the release runs without being
// awaited, disconnect brings the main window back, quit exits with code 0.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "app/tray.h"
#include "device_harness.h"

namespace lv {
namespace {

// Puts a connection into the slot without opening a port. The caller keeps the receiving end of
// the queue in consumer, and get() blocks until the coroutine has filled the slot.
std::uint64_t install_connection(test::DeviceHarness& h, std::optional<device::OutgoingReceiver>& consumer) {
  auto queue = device::make_outgoing_queue();
  consumer.emplace(std::move(queue.receiver));
  return asio::co_spawn(
             h.runtime.executor(),
             [&h, sender = std::move(queue.sender)]() mutable -> asio::awaitable<std::uint64_t> {
               // Held until the coroutine returns, so the sender, path and id become visible
               // together.
               auto lock = co_await h.connection.mutex.async_lock();
               h.connection.slot.sender = std::move(sender);
               h.connection.slot.port_path = "/dev/ttyACM0";
               h.connection.slot.connection_id = device::take_next_connection_id();
               co_return h.connection.slot.connection_id;
             },
             asio::use_future)
      .get();
}

// An empty exit_code means that the application keeps running.
struct TrayCase {
  const char* item;
  bool connected;
  bool shows_main;
  std::optional<int> exit_code;
};

TEST(TrayRelease, DisconnectAndQuit) {
  // "show" runs with a connection in place to prove that it releases nothing.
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
    std::string error;
    ASSERT_NE(h.shell.create_window(h.config.main_window, error), nullptr) << error;
    ASSERT_TRUE(build_tray(h.app, error)) << error;
    std::optional<device::OutgoingReceiver> consumer;
    const auto id = c.connected ? install_connection(h, consumer) : 0;

    h.shell.tray()->on_menu(c.item);
    const bool releases = std::string(c.item) != "show";
    const auto lines = env.log_lines();  // written before the handler returned
    // An idle disconnect still writes the release line, although no event follows from it.
    ASSERT_EQ(lines.size(), releases ? 1u : 0u);
    if (releases) {
      EXPECT_NE(lines[0].find("] release: 用户主动断开（托盘菜单或退出）"), std::string::npos);
    }
    EXPECT_EQ(h.shell.exit_code(), c.exit_code);

    const std::size_t expected_events = releases && c.connected ? 1 : 0;
    // The result is ignored: the ASSERT_EQ below decides. With zero events expected this returns
    // at once, and the pause after it is what would expose an unwanted one.
    h.wait_until([&] { return h.events("connection_disconnected").size() == expected_events; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto disconnects = h.events("connection_disconnected");
    ASSERT_EQ(disconnects.size(), expected_events);
    if (expected_events) {
      EXPECT_EQ(disconnects[0].payload["connectionId"], id);
    }

    // Work still queued in the shell runs before its log is read, so that a posted main.show is
    // counted.
    h.shell.run_pending();
    const auto log = h.shell.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "main.show") > 0, c.shows_main);
  }
}

}  // namespace
}  // namespace lv
