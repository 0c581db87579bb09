// Relay round trip: a frame sent with transport_send_data, echoed by a keypad on a pseudo-terminal,
// back as "connection_data"; beside it the bare pseudo-terminal round trip (the floor). Prints figures.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>

#include "../tests/fixtures/pty_keypad.h"
#include "core/dispatcher.h"
#include "device/device_service.h"
#include "device/serial_port.h"
#include "figures.h"

namespace {

using namespace lv;
using Clock = std::chrono::steady_clock;

// Events that only count the bytes of "connection_data" and wake a waiter.
class CountingEvents final : public shell::Events {
 public:
  // Bytes are counted as payload["data"].size(), which is the element count of a JSON array; for a
  // JSON string it would be 1, so "data" must be an array with one element per byte. Other events
  // return before the lock and neither count nor wake the waiter.
  void emit(const std::string& event, const json& payload) override {
    if (event != "connection_data") return;
    std::lock_guard lock(m_);
    bytes_ += payload["data"].size();
    cv_.notify_all();
  }
  void emit_to(const std::string&, const std::string&, const json&) override {}
  // Parses the ready-made text so paced events reach the same counter as emit, then calls taken()
  // at once, so this sink holds the sender back no longer than the count takes.
  void emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) override {
    emit(event, json::parse(payload_json));
    taken();
  }

  // Waits for a running total that is never reset, so callers pass a cumulative target. Bytes that
  // came before the call count too, because the condition is tested before sleeping. Answers false
  // when 5 seconds pass first.
  bool wait_bytes(std::size_t n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return bytes_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t bytes_ = 0;
};

// Prints the figures and answers the median.
double print(const char* name, std::vector<double> us) {
  // Sorts the function's own copy, so the caller's samples keep their order. With 1000 samples the
  // median is index 500, the upper of the two middle values, and p99 is index 990.
  std::sort(us.begin(), us.end());
  std::printf("%-28s n=%zu  median %8.1f us  p99 %8.1f us  max %8.1f us\n", name, us.size(), us[us.size() / 2],
              us[us.size() * 99 / 100], us.back());
  return us[us.size() / 2];
}

// Lays out the request as the id in 8 bytes, lowest byte first, then the frame unchanged: id
// 0x0102 gives 02 01 00 00 00 00 00 00 before the frame.
std::vector<std::uint8_t> body(std::uint64_t id, const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

std::vector<double> bare_round_trips(const std::string& path, const std::vector<std::uint8_t>& frame, int n) {
  auto port = device::open_serial_port(path);
  if (!port.ok()) return {};
  std::vector<double> us;
  std::uint8_t buffer[1024];
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    if (::write(port.value().get(), frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
    std::size_t got = 0;
    // The echo may come back in pieces, so reads add up until the frame's length is reached; the
    // bytes themselves are not compared. A read that fails or times out ends the run with the
    // samples taken so far.
    while (got < frame.size()) {
      const long r = device::read_with_timeout(port.value().get(), buffer, sizeof buffer, std::chrono::seconds(5));
      if (r <= 0) return us;
      got += static_cast<std::size_t>(r);
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return us;
}

}  // namespace

int main() {
  const int frames = 1000;
  const std::vector<std::uint8_t> frame = {0xAB, 0x0A, 0x04, 0x08, 0x01, 0x10, 0x02, 0xAD};
  lv::fixtures::PtyPort keypad(lv::fixtures::PtyPort::Role::Studio);
  // Both measurements wait for the frame to come back, so the echo must be on before the first of
  // them starts.
  keypad.set_echo(true);

  // The floor is measured to its end before the service connects to the same path, so two readers
  // never compete for the echoed bytes.
  const auto bare = bare_round_trips(keypad.path(), frame, frames);

  CountingEvents events;
  Runtime runtime{4, 4};
  device::DeviceService service(events, runtime, {"bench"}, [] { return false; });
  CommandTable table;
  device::install_device_commands(table, service);
  Dispatcher dispatcher(table, runtime);
  // Turns the callback into a blocking call by waiting on a future. The wait has no time limit, so
  // it relies on the callback running, and running once, since a second set_value throws.
  auto call = [&](std::string_view name, RequestBody b) {
    std::promise<Answer> p;
    auto f = p.get_future();
    dispatcher.dispatch(name, "main", std::move(b), [&p](Answer a) { p.set_value(std::move(a)); });
    return f.get();
  };
  Answer connected = call("serial_connect", json{{"id", keypad.path()}});
  if (!connected.ok) {
    std::printf("connect failed: %s\n", connected.value.dump().c_str());
    return 1;
  }
  const auto id = connected.value.get<std::uint64_t>();
  std::vector<double> relay;
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    if (!call("transport_send_data", body(id, frame)).ok) break;
    // The target grows with each round because the counter is cumulative: with the 8-byte frame, i
    // = 0 waits for 8 bytes and i = 2 for 24. The sample therefore covers the send, its answer and
    // the whole echo.
    if (!events.wait_bytes(frame.size() * static_cast<std::size_t>(i + 1))) break;
    relay.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  call("transport_close", json::object());

  bench::record_figure("relay.pty.median.us", print("bare pty round trip", bare));
  bench::record_figure("relay.median.us", print("relay round trip", relay));
  runtime.stop();  // the connection's tasks end before the service they use
  return 0;
}
