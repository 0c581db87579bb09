/*
 * Turns a port path into a live keypad connection. The path is normalised, opened with retries on
 * a blocking worker, downgraded from exclusive to shared access and wrapped in a Link that owns
 * the descriptor. An outgoing queue is then split: the service keeps the sender and the link
 * session takes the receiver, tied together by the connection id. Within the link, reads, writes
 * and timers share one strand, and the released flag switches a pending write from waiting to
 * non-waiting.
 */
#include "device/serial_connection.h"

#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "device/connection_log.h"
#include "device/link_session.h"
#include "device/serial_port.h"

namespace lv::device {
namespace {

using asio::experimental::as_tuple;
using namespace asio::experimental::awaitable_operators;
// Ten attempts have nine pauses between them, so a port that stays away costs at least 9 * 250 ms
// = 2.25 s before the last error is answered.
constexpr int kOpenAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(250);
constexpr auto kWriteStallLimit = std::chrono::seconds(5);

constexpr LinkEndings kSerialEndings{"serial", kSerialReadEndedMessage, kSerialWriteFailedMessage};

// An open serial port; its reader and writer run on one strand, so a cancel never races a read.
class SerialLink final : public Link {
 public:
  SerialLink(const asio::any_io_executor& executor, SerialFd fd)
      : strand_(asio::make_strand(executor)), port_(strand_, fd.release()) {}

  asio::any_io_executor executor() override { return strand_; }

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override {
    // as_tuple delivers errors as values, so a cancel or an end of file becomes a failed Result
    // instead of an exception.
    auto [ec, n] =
        co_await port_.async_read_some(asio::buffer(buffer.data(), buffer.size()), as_tuple(asio::use_awaitable));
    if (ec) co_return Result<std::size_t>::failure(ec.message());
    co_return Result<std::size_t>::success(n);
  }

  // Each step of the write must make progress within the stall limit; once released, a keypad that
  // takes nothing more is left at once.
  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> message) override {
    std::size_t done = 0;
    while (done < message.size()) {
      // Checked before each step, so a release that comes between two steps also stops the
      // waiting.
      if (released_) co_return write_without_waiting(message, done);
      // Whichever side finishes first cancels the other; index 1 means the timer won. Each step
      // gets a new timer, so a long message may take longer than five seconds in total as long as
      // bytes keep moving.
      auto step = co_await (write_some(message.subspan(done)) || stall_timeout());
      if (step.index() == 1) co_return Result<void>::failure("write timed out");
      auto [ec, n] = std::get<0>(step);
      done += n;
      // release() aborts the pending step; its bytes are already counted in done, so the next
      // round sends just the rest without waiting. A plain cancel() leaves released_ false and
      // ends the write as a failure.
      if (ec == asio::error::operation_aborted && released_) continue;
      if (ec) co_return Result<void>::failure(ec.message());
      if (n == 0) co_return Result<void>::failure("write zero");
    }
    co_return Result<void>::success();
  }

  void cancel() override {
    asio::error_code ignored;
    port_.cancel(ignored);
  }

  void release() override {
    released_ = true;
    cancel();
  }

  const LinkEndings& endings() const override { return kSerialEndings; }

 private:
  Result<void> write_without_waiting(std::span<const std::uint8_t> message, std::size_t done) {
    while (done < message.size()) {
      const auto n = ::write(port_.native_handle(), message.data() + done, message.size() - done);
      // The descriptor is non-blocking, so a full output buffer gives -1 here and ends the write.
      if (n <= 0) return Result<void>::failure("released");
      done += static_cast<std::size_t>(n);
    }
    return Result<void>::success();
  }

  // The error has to stay a value: the || in write_all does not count a thrown exception as a
  // finish and would go on waiting for the timer.
  asio::awaitable<std::tuple<asio::error_code, std::size_t>> write_some(std::span<const std::uint8_t> bytes) {
    co_return co_await port_.async_write_some(asio::buffer(bytes.data(), bytes.size()), as_tuple(asio::use_awaitable));
  }

  asio::awaitable<void> stall_timeout() {
    asio::steady_timer timer(strand_, kWriteStallLimit);
    co_await timer.async_wait(asio::use_awaitable);
  }

  // Declared before port_, which is constructed from it.
  asio::strand<asio::any_io_executor> strand_;
  asio::posix::stream_descriptor port_;
  bool released_ = false;  // the connection was closed: no write waits on the keypad any more
};

asio::awaitable<OpenResult> open_with_retries(Runtime& runtime, const std::string& path) {
  OpenFailure last;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    auto open = [&path] { return open_serial_port(path); };
    OpenResult r = co_await runtime.run_blocking(open);
    if (r.ok()) co_return r;
    last = r.error();
    if (!open_failure_is_retried(last.kind) || attempt == kOpenAttempts) break;
    co_await sleep_for(kRetryPause);
  }
  co_return OpenResult::failure(last);
}

}  // namespace

asio::awaitable<Answer> serial_connect(DeviceService& service, const std::string& id) {
  const std::string path = normalized_port_path(id);
  // Drops whatever connection the slot holds, silently: its own tasks see their queue end.
  co_await service.clear(std::nullopt);
  service.device_list().invalidate();

  OpenResult opened = co_await open_with_retries(service.runtime(), path);
  if (!opened.ok()) co_return Answer::error(serial_error_text(opened.error()));
  // Must precede the move into the link: SerialFd::release() forgets the exclusive mark without
  // clearing it on the port.
  if (auto shared = share_serial_port(opened.value()); !shared.ok())
    co_return Answer::error(serial_error_text(shared.error()));

  auto link = std::make_shared<SerialLink>(service.runtime().executor(), std::move(opened.value()));
  OutgoingQueue queue = make_outgoing_queue();
  const ConnectionId connection_id = co_await service.install(path, std::move(queue.sender));
  service.remember_last_port(path);
  service.device_list().invalidate();

  start_link_session(service, std::move(link), std::move(queue.receiver), connection_id);
  co_return Answer::success(connection_id);
}

}  // namespace lv::device
