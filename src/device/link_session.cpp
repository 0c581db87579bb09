#include "device/link_session.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <iostream>

#include "device/connection_log.h"
#include "device/relay.h"

namespace lv::device {
namespace {

using asio::experimental::as_tuple;
constexpr std::size_t kReadSize = 1024;
// Reads the pages have not taken yet; the reader waits beyond this, so a keypad streaming faster than
// the page reads is held back by its port instead of growing the heap.
constexpr std::size_t kMaxUntakenReads = 16;

// Shared by the reader and the writer; the link closes when both have let go.
struct Session {
  explicit Session(std::shared_ptr<Link> l) : link(std::move(l)) {}
  std::shared_ptr<Link> link;
  bool reader_cancelled = false;  // the writer ended the connection: the reader leaves silently
  bool released = false;          // the slot let go: a write that cannot finish ends the writer silently
  std::size_t untaken = 0;
  asio::steady_timer room{link->executor(), asio::steady_timer::time_point::max()};  // woken as reads are taken
};

// Counts the read as untaken until the pages have it.
std::function<void()> track_untaken(const std::shared_ptr<Session>& session) {
  ++session->untaken;
  return [weak = std::weak_ptr<Session>(session), executor = session->link->executor()] {
    asio::post(executor, [weak] {
      if (auto alive = weak.lock()) {
        --alive->untaken;
        alive->room.cancel_one();
      }
    });
  };
}

asio::awaitable<void> wait_for_room(Session& session) {
  while (session.untaken >= kMaxUntakenReads && !session.reader_cancelled)
    co_await session.room.async_wait(as_tuple(asio::use_awaitable));
}

// When the slot lets go, a write blocked on a peer that does not read must not keep the link.
void release_link_when_senders_go(const std::shared_ptr<Session>& session, OutgoingReceiver& queue) {
  queue.on_senders_gone([weak = std::weak_ptr<Session>(session), executor = session->link->executor()] {
    asio::post(executor, [weak] {
      if (auto alive = weak.lock()) {
        alive->released = true;
        alive->link->release();
      }
    });
  });
}

asio::awaitable<void> reader_task(DeviceService& service, std::shared_ptr<Session> session, ConnectionId id) {
  std::array<std::uint8_t, kReadSize> buffer;
  for (;;) {
    const Result<std::size_t> got = co_await session->link->read_some(buffer);
    if (session->reader_cancelled) co_return;
    if (!got.ok() || got.value() == 0) break;
    if (!co_await service.is_own(id)) co_return;
    if (session->reader_cancelled) co_return;
    emit_connection_data(service.events(), id, std::span(buffer.data(), got.value()), track_untaken(session));
    co_await wait_for_room(*session);
    if (session->reader_cancelled) co_return;
  }
  if (!co_await service.clear_if_own(id)) co_return;
  service.device_list().invalidate();
  log_connection_event(session->link->endings().read_ended);
  emit_connection_disconnected(service.events(), id);
}

asio::awaitable<void> writer_task(DeviceService& service, std::shared_ptr<Session> session, OutgoingReceiver receiver,
                                  ConnectionId id) {
  bool failed = false;
  {
    OutgoingReceiver queue = std::move(receiver);  // dropped before the slot is touched: later sends are refused
    release_link_when_senders_go(session, queue);
    while (auto message = co_await queue.receive()) {
      const Result<void> written = co_await session->link->write_all(*message);
      if (!written.ok() && session->released) break;
      if (!written.ok()) {
        std::cerr << session->link->endings().name << " write failed: " << written.error() << "\n";
        failed = true;
        break;
      }
    }
  }
  session->reader_cancelled = true;
  session->link->cancel();
  session->room.cancel();
  if (!co_await service.clear_if_own(id)) co_return;
  service.device_list().invalidate();
  if (!failed) co_return;
  log_connection_event(session->link->endings().write_failed);
  emit_connection_disconnected(service.events(), id);
}

}  // namespace

void start_link_session(DeviceService& service, std::shared_ptr<Link> link, OutgoingReceiver outgoing,
                        ConnectionId id) {
  auto session = std::make_shared<Session>(std::move(link));
  const auto executor = session->link->executor();
  asio::co_spawn(executor, reader_task(service, session, id), asio::detached);
  asio::co_spawn(executor, writer_task(service, session, std::move(outgoing), id), asio::detached);
}

}  // namespace lv::device
