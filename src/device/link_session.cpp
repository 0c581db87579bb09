#include "device/link_session.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <iostream>

#include "device/connection_log.h"
#include "device/relay.h"

namespace lv::device {
namespace {

constexpr std::size_t kReadSize = 1024;

// Shared by the reader and the writer; the link closes when both have let go.
struct Session {
  std::shared_ptr<Link> link;
  bool reader_cancelled = false;  // the writer ended the connection: the reader leaves silently
};

asio::awaitable<void> reader_task(DeviceService& service, std::shared_ptr<Session> session, ConnectionId id) {
  std::array<std::uint8_t, kReadSize> buffer;
  for (;;) {
    const Result<std::size_t> got = co_await session->link->read_some(buffer);
    if (session->reader_cancelled) co_return;
    if (!got.ok() || got.value() == 0) break;
    if (!co_await service.is_own(id)) co_return;
    if (session->reader_cancelled) co_return;
    emit_connection_data(service.events(), id, buffer.data(), got.value());
  }
  if (!co_await service.clear_if_own(id)) co_return;
  service.device_list().invalidate();
  log_connection_event(session->link->endings().read_ended);
  emit_connection_disconnected(service.events(), id);
}

asio::awaitable<void> writer_task(DeviceService& service, std::shared_ptr<Session> session,
                                  OutgoingReceiver receiver, ConnectionId id) {
  bool failed = false;
  {
    OutgoingReceiver queue = std::move(receiver);  // dropped before the slot is touched: later sends are refused
    while (auto message = co_await queue.receive()) {
      const Result<void> written = co_await session->link->write_all(*message);
      if (!written.ok()) {
        std::cerr << session->link->endings().name << " write failed: " << written.error() << "\n";
        failed = true;
        break;
      }
    }
  }
  session->reader_cancelled = true;
  session->link->cancel();
  if (!co_await service.clear_if_own(id)) co_return;
  service.device_list().invalidate();
  if (!failed) co_return;
  log_connection_event(session->link->endings().write_failed);
  emit_connection_disconnected(service.events(), id);
}

}  // namespace

void start_link_session(DeviceService& service, std::shared_ptr<Link> link, OutgoingReceiver outgoing,
                        ConnectionId id) {
  auto session = std::make_shared<Session>(Session{std::move(link), false});
  const auto executor = session->link->executor();
  asio::co_spawn(executor, reader_task(service, session, id), asio::detached);
  asio::co_spawn(executor, writer_task(service, session, std::move(outgoing), id), asio::detached);
}

}  // namespace lv::device
