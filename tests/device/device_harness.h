#pragma once
// The device link's commands on a back end without a display.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "device/device_service.h"
#include "monitor/monitor_service.h"
#include "support/app_harness.h"

namespace lv::test {

inline std::vector<std::uint8_t> send_body(std::uint64_t id, std::vector<std::uint8_t> payload) {
  std::vector<std::uint8_t> body;
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

// The device link's and the monitor's commands installed, with helpers for the events they emit.
struct DeviceHarness : AppHarness {
  explicit DeviceHarness(std::vector<std::string> argv = {"lumivorne-studio"})
      : device_service(shell, runtime, std::move(argv), [this] { return monitor_service.running(); }) {
    device::install_device_commands(table, device_service);
    monitor::install_monitor_commands(table, monitor_service);
  }
  // The tasks go before the services they use.
  ~DeviceHarness() { runtime.stop(); }

  // Installs a connection on port "/dev/ttyACM9" whose consumer is the test itself, so nothing drains
  // its queue by itself; answers its id.
  device::ConnectionId install_connection(std::optional<device::OutgoingReceiver>& consumer) {
    auto queue = device::make_outgoing_queue();
    consumer.emplace(std::move(queue.receiver));
    return asio::co_spawn(runtime.executor(), device_service.install("/dev/ttyACM9", std::move(queue.sender)),
                          asio::use_future)
        .get();
  }

  std::future<Answer> start(std::string_view name, RequestBody body) {
    return std::move(*AppHarness::start(name, std::move(body)));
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

  monitor::MonitorService monitor_service{runtime, shell};
  device::DeviceService device_service;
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
