#include "device/serial_connection.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/strand.hpp>

#include "device/connection_log.h"
#include "device/link_session.h"
#include "device/serial_port.h"

namespace lv::device {
namespace {

using asio::experimental::as_tuple;
constexpr int kOpenAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(250);

constexpr LinkEndings kSerialEndings{"serial", kSerialReadEndedMessage, kSerialWriteFailedMessage};

// An open serial port; its reader and writer run on one strand, so a cancel never races a read.
class SerialLink final : public Link {
 public:
  SerialLink(const asio::any_io_executor& executor, SerialFd fd)
      : strand_(asio::make_strand(executor)), port_(strand_, fd.release()) {}

  asio::any_io_executor executor() override { return strand_; }

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override {
    auto [ec, n] = co_await port_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                                  as_tuple(asio::use_awaitable));
    if (ec) co_return Result<std::size_t>::failure(ec.message());
    co_return Result<std::size_t>::success(n);
  }

  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> message) override {
    std::size_t done = 0;
    while (done < message.size()) {
      auto [ec, n] = co_await port_.async_write_some(asio::buffer(message.data() + done, message.size() - done),
                                                     as_tuple(asio::use_awaitable));
      if (ec) co_return Result<void>::failure(ec.message());
      if (n == 0) co_return Result<void>::failure("write zero");
      done += n;
    }
    co_return Result<void>::success();
  }

  void cancel() override {
    asio::error_code ignored;
    port_.cancel(ignored);
  }

  const LinkEndings& endings() const override { return kSerialEndings; }

 private:
  asio::strand<asio::any_io_executor> strand_;
  asio::posix::stream_descriptor port_;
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
