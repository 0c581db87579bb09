#include "device/serial_connection.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <iostream>

#include "device/connection_log.h"
#include "device/relay.h"
#include "device/serial_port.h"
#include "device/serial_scan.h"

namespace lv::device {
namespace {

using asio::experimental::as_tuple;
constexpr int kOpenAttempts = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(250);
constexpr std::size_t kReadSize = 1024;

// The open port shared by one connection's reader and writer; both run on `strand`, so the writer's
// cancel never races the reader. The port closes when both tasks have let go.
struct SerialLink {
  SerialLink(asio::strand<asio::any_io_executor> s, int fd) : strand(s), port(s, fd) {}
  asio::strand<asio::any_io_executor> strand;
  asio::posix::stream_descriptor port;
  bool reader_cancelled = false;  // the writer ended the connection: the reader leaves silently
};

asio::awaitable<void> reader_task(AppContext& app, std::shared_ptr<SerialLink> link, ConnectionId id) {
  std::array<std::uint8_t, kReadSize> buffer;
  for (;;) {
    auto [ec, n] = co_await link->port.async_read_some(asio::buffer(buffer), as_tuple(asio::use_awaitable));
    if (link->reader_cancelled) co_return;
    if (ec || n == 0) break;
    if (!co_await slot_is_own(app.connection, id)) co_return;
    if (link->reader_cancelled) co_return;
    emit_connection_data(app, id, buffer.data(), n);
  }
  if (!co_await clear_slot_if_own(app.connection, id)) co_return;
  invalidate_device_list_cache();
  log_connection_event(kSerialReadEndedMessage);
  emit_connection_disconnected(app, id);
}

// Writes every byte of `message`; answers the failure's description, or nothing.
asio::awaitable<std::optional<std::string>> write_message(SerialLink& link, const Bytes& message) {
  std::size_t done = 0;
  while (done < message.size()) {
    auto [ec, n] = co_await link.port.async_write_some(asio::buffer(message.data() + done, message.size() - done),
                                                       as_tuple(asio::use_awaitable));
    if (ec) co_return ec.message();
    if (n == 0) co_return std::string("write zero");
    done += n;
  }
  co_return std::nullopt;
}

asio::awaitable<void> writer_task(AppContext& app, std::shared_ptr<SerialLink> link, OutgoingReceiver receiver,
                                  ConnectionId id) {
  bool failed = false;
  {
    OutgoingReceiver queue = std::move(receiver);  // dropped before the slot is touched: later sends are refused
    while (auto message = co_await queue.receive()) {
      if (message->empty()) continue;
      if (auto error = co_await write_message(*link, *message)) {
        std::cerr << "serial write failed: " << *error << "\n";
        failed = true;
        break;
      }
    }
  }
  link->reader_cancelled = true;
  asio::error_code ignored;
  link->port.cancel(ignored);
  if (!co_await clear_slot_if_own(app.connection, id)) co_return;
  invalidate_device_list_cache();
  if (!failed) co_return;
  log_connection_event(kSerialWriteFailedMessage);
  emit_connection_disconnected(app, id);
}

struct OpenedPort {
  SerialFd fd;
  std::optional<OpenFailure> failure;
};

asio::awaitable<OpenedPort> open_with_retries(AppContext& app, const std::string& path) {
  OpenFailure last;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    auto open = [&path] { return open_serial_port(path); };
    OpenResult r = co_await app.runtime.run_blocking(open);
    if (r.fd) co_return OpenedPort{std::move(r.fd), std::nullopt};
    last = r.failure;
    if (!open_failure_is_retried(last.kind) || attempt == kOpenAttempts) break;
    co_await sleep_for(kRetryPause);
  }
  co_return OpenedPort{SerialFd{}, last};
}

}  // namespace

asio::awaitable<Answer> serial_connect(AppContext& app, const std::string& id) {
  const std::string path = normalized_port_path(id);
  co_await clear_slot_silently(app.connection);
  invalidate_device_list_cache();

  OpenedPort opened = co_await open_with_retries(app, path);
  if (opened.failure) co_return Answer::error(serial_error_text(*opened.failure));
  OpenFailure share_failure;
  if (!share_serial_port(opened.fd.get(), share_failure)) co_return Answer::error(serial_error_text(share_failure));

  auto link = std::make_shared<SerialLink>(asio::make_strand(app.runtime.executor()), opened.fd.release());
  OutgoingQueue queue = make_outgoing_queue();
  const ConnectionId connection_id = co_await install_connection(app.connection, path, std::move(queue.sender));
  remember_last_port(path);
  invalidate_device_list_cache();

  asio::co_spawn(link->strand, reader_task(app, link, connection_id), asio::detached);
  asio::co_spawn(link->strand, writer_task(app, link, std::move(queue.receiver), connection_id), asio::detached);
  co_return Answer::success(connection_id);
}

}  // namespace lv::device
