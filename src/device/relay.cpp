/*
 * Turns received bytes and disconnects into page events, and the page's send and close calls into
 * work on the slot and its queue. The immediate send answers nothing when the slot's lock is taken
 * or the queue is full; the awaiting send suspends in both cases.
 */
#include "device/relay.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iterator>

namespace lv::device {
namespace {

Answer refused() { return Answer::error_value(nullptr); }

ConnectionId read_le_id(const Bytes& body) {
  ConnectionId id = 0;
  // Starts at the last byte, the highest: 02 01 and six zeros give 1 * 256 + 2 = 258. The caller
  // must have checked for 8 bytes.
  for (int i = 7; i >= 0; --i) id = (id << 8) | body[static_cast<std::size_t>(i)];
  return id;
}

}  // namespace

void emit_connection_data(shell::Events& events, ConnectionId id, std::span<const std::uint8_t> data,
                          std::function<void()> taken) {
  std::string payload;
  // A byte prints as at most three digits and a comma, hence 4 per byte; 40 is for the text around
  // them.
  payload.reserve(40 + 4 * data.size());
  fmt::format_to(std::back_inserter(payload), R"({{"connectionId":{},"data":[{}]}})", id, fmt::join(data, ","));
  events.emit_paced("connection_data", std::move(payload), std::move(taken));
}

void emit_connection_disconnected(shell::Events& events, ConnectionId id) {
  events.emit("connection_disconnected", json{{"connectionId", id}});
}

asio::awaitable<Answer> transport_send_data(DeviceService& service, CommandCall& call) {
  const auto* body = std::get_if<Bytes>(&call.body);
  // A body of exactly 8 bytes passes and queues an empty message, which the link judges.
  if (!body || body->size() < 8) co_return refused();
  OutgoingSender sender = co_await service.sender_of(read_le_id(*body));
  if (!sender || !sender->consumer_alive()) co_return refused();
  Bytes payload(body->begin() + 8, body->end());
  const auto result = co_await sender->async_send(std::move(payload), asio::use_awaitable);
  // A message whose writer went away while it waited is never written: say so instead of succeeding.
  co_return result == OutgoingQueueState::SendResult::Queued ? Answer::success(nullptr) : refused();
}

std::optional<Answer> transport_send_data_now(DeviceService& service, CommandCall& call) {
  auto* body = std::get_if<Bytes>(&call.body);
  if (!body || body->size() < 8) return refused();
  const auto sender = service.sender_of_now(read_le_id(*body));
  if (!sender) return std::nullopt;
  if (!*sender) return refused();
  Bytes payload(body->begin() + 8, body->end());
  const auto result = (*sender)->try_send(payload);
  // The payload was copied out of the body, so the call is still whole for transport_send_data.
  if (!result) return std::nullopt;
  return *result == OutgoingQueueState::SendResult::Queued ? Answer::success(nullptr) : refused();
}

asio::awaitable<Answer> transport_close(DeviceService& service, CommandCall& call) {
  std::optional<ConnectionId> wanted;
  // A missing or non-integer id leaves wanted empty, which closes whatever connection is open.
  if (const auto& v = call.args["connectionId"]; v.is_number_integer()) wanted = v.get<ConnectionId>();
  const auto cleared = co_await service.clear(wanted);
  if (!cleared) co_return Answer::success(nullptr);
  service.device_list().invalidate();
  // Id 0 means the slot was already empty, so there is no disconnect to report.
  if (*cleared != 0) emit_connection_disconnected(service.events(), *cleared);
  co_return Answer::success(nullptr);
}

}  // namespace lv::device
