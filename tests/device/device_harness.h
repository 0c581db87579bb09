#pragma once
// A back end without a display: real runtime, real command table and dispatcher, headless shell that
// records the events the device link emits.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <future>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/dispatcher.h"
#include "device/device_commands.h"
#include "monitor/monitor_commands.h"
#include "shell/headless/headless_shell.h"

namespace lv::test {

inline std::vector<std::uint8_t> send_body(std::uint64_t id, std::vector<std::uint8_t> payload) {
  std::vector<std::uint8_t> body;
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

struct DeviceHarness {
  explicit DeviceHarness(std::vector<std::string> argv = {"lumivorne-studio"}) : app{shell, runtime, connection, config, std::move(argv)} {
    install_device_commands(table);
    install_monitor_commands(table);
  }

  std::future<Answer> start(std::string_view name, RequestBody body) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    dispatcher.dispatch(name, "main", std::move(body), [promise](Answer a) { promise->set_value(std::move(a)); });
    return future;
  }
  Answer call(std::string_view name, RequestBody body = json::object()) {
    auto f = start(name, std::move(body));
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return Answer::error("test: no answer");
    return f.get();
  }

  std::vector<shell::EmittedEvent> events(const std::string& name) {
    std::vector<shell::EmittedEvent> out;
    for (auto& e : shell.events())
      if (e.event == name) out.push_back(e);
    return out;
  }
  // Bytes of every "connection_data" event of `id`, joined in order.
  std::vector<std::uint8_t> data_of(std::uint64_t id) {
    std::vector<std::uint8_t> out;
    for (auto& e : events("connection_data"))
      if (e.payload["connectionId"] == id)
        for (auto& b : e.payload["data"]) out.push_back(b.get<std::uint8_t>());
    return out;
  }
  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }

  shell::HeadlessShell shell;
  device::ActiveConnection connection;
  AppConfig config = build_app_config();
  Runtime runtime{2, 4};
  AppContext app;
  CommandTable table;
  Dispatcher dispatcher{table, app};
};

// Points APPDATA at a fresh folder for the connection log, and HOME at one for the monitor folder.
struct TempEnvironment {
  TempEnvironment() {
    char pattern[] = "/tmp/lv-device-XXXXXX";
    root = ::mkdtemp(pattern);
    ::setenv("APPDATA", root.c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
  }
  ~TempEnvironment() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(root / "LumivorneStudio" / "connection.log");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::filesystem::path root;
};

}  // namespace lv::test
