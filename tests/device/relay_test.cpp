// The relay's refusals, its 5-message queue and the close rules, against the real slot and queue.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "device_harness.h"

namespace lv {
namespace {

using device::ConnectionId;
using device::OutgoingReceiver;
using test::send_body;

// Blocks the test thread on the future while the receive runs on the harness's executor, so the
// consumer reference stays valid until the coroutine ends. get() has no time limit: call this only
// when a message is queued or sure to come.
std::optional<device::Bytes> take(test::DeviceHarness& h, OutgoingReceiver& consumer) {
  return asio::co_spawn(h.runtime.executor(), consumer.receive(), asio::use_future).get();
}

// The body is a function because the connection id is known only once the harness has installed
// the connection. A queued value of nullopt means the queue is not looked at, while an empty
// Bytes{} expects a message of length zero.
struct SendCase {
  const char* name;
  bool connected;
  std::function<RequestBody(ConnectionId current)> body;
  bool accepted;
  std::optional<device::Bytes> queued;  // what the consumer then finds first
};

TEST(Relay, SendDataCases) {
  const std::vector<SendCase> cases = {
      {"7-byte body", true,
       [](ConnectionId id) {
         auto b = send_body(id, {});
         // send_body with no payload gives 8 bytes, so dropping one leaves 7, one short of a whole
         // id.
         b.pop_back();
         return RequestBody(b);
       },
       false, std::nullopt},
      {"8-byte body queues an empty message", true, [](ConnectionId id) { return RequestBody(send_body(id, {})); },
       true, device::Bytes{}},
      {"payload is queued unchanged", true,
       [](ConnectionId id) {
         // The zero in the middle shows that the payload is not cut at a null byte.
         return RequestBody(send_body(id, {0xAB, 0x00, 0xAD}));
       },
       true, device::Bytes{0xAB, 0x00, 0xAD}},
      {"stale id", true, [](ConnectionId id) { return RequestBody(send_body(id - 1, {1})); }, false, std::nullopt},
      {"id of no connection yet", true, [](ConnectionId id) { return RequestBody(send_body(id + 1, {1})); }, false,
       std::nullopt},
      {"id 0 while idle", false, [](ConnectionId) { return RequestBody(send_body(0, {1})); }, false, std::nullopt},
      {"JSON body", true,
       [](ConnectionId) {
         // Nine elements, so the refusal cannot be put down to a body shorter than 8.
         return RequestBody(json::array({1, 2, 3, 4, 5, 6, 7, 8, 9}));
       },
       false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::DeviceHarness h;
    std::optional<OutgoingReceiver> consumer;
    h.install_connection(consumer);  // an earlier connection, so "stale" ids exist
    // The stale cases rely on ids rising by one: if the first install gave 1, this one gives 2,
    // and id - 1 names the replaced connection.
    ConnectionId current = h.install_connection(consumer);
    if (!c.connected) h.call("transport_close");
    // Counted after the installs and the optional close, since a close emits an event of its own.
    const auto events_before = h.shell.events().size();

    Answer a = h.call("transport_send_data", c.body(current));
    EXPECT_EQ(a.ok, c.accepted);
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(h.shell.events().size(), events_before);  // a send never emits
    // Refused cases must not reach take, which would wait without limit for a message that was
    // never queued.
    if (c.queued) {
      auto got = take(h, *consumer);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.queued);
    }
  }
}

TEST(Relay, SixthSendWaitsUntilTheWriterTakesOne) {
  test::DeviceHarness h;
  std::optional<OutgoingReceiver> consumer;
  const ConnectionId id = h.install_connection(consumer);
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_TRUE(h.call("transport_send_data", send_body(id, {i})).ok);
  // start hands back a future, so the test can go on to make room while this send is still
  // unanswered.
  auto sixth = h.start("transport_send_data", send_body(id, {5}));
  EXPECT_EQ(sixth.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Taking message 0 leaves four in the queue, and the waiting sixth fills the free place.
  EXPECT_EQ(take(h, *consumer), device::Bytes{0});
  // An assertion, because get() on a send that never finishes would hang the whole run.
  ASSERT_EQ(sixth.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_TRUE(sixth.get().ok);
  // The payloads double as sequence numbers: 1 to 4 were queued before the wait, and 5 must come
  // out last.
  for (std::uint8_t i = 1; i <= 5; ++i) EXPECT_EQ(take(h, *consumer), device::Bytes{i});
}

// The page sends one piece after another, each after the previous answered: a send with room, or one
// that is refused, is answered before dispatch returns; only a send into a full queue waits.
TEST(Relay, SendsThatNeedNoWaitAreAnsweredAtOnceInOrder) {
  test::DeviceHarness h;
  std::optional<OutgoingReceiver> consumer;
  const ConnectionId id = h.install_connection(consumer);
  // A zero timeout only polls, so a send still waiting for room reads as not ready.
  const auto ready_at_once = [](std::future<Answer>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  for (std::uint8_t i = 0; i < 5; ++i) {
    auto sent = h.start("transport_send_data", send_body(id, {i}));
    ASSERT_TRUE(ready_at_once(sent)) << "send " << int{i};
    EXPECT_TRUE(sent.get().ok);
  }
  // The queue is full here, yet the wrong id is refused at once: the id is checked before any wait
  // for room.
  auto stale = h.start("transport_send_data", send_body(id + 1, {9}));
  ASSERT_TRUE(ready_at_once(stale));
  EXPECT_FALSE(stale.get().ok);
  auto sixth = h.start("transport_send_data", send_body(id, {5}));
  EXPECT_FALSE(ready_at_once(sixth));
  // Six takes for five queued messages: the first lets the sixth send in, and its payload 5
  // arrives at the end.
  for (std::uint8_t i = 0; i <= 5; ++i) EXPECT_EQ(take(h, *consumer), device::Bytes{i});
  ASSERT_EQ(sixth.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_TRUE(sixth.get().ok);
  // The queue is empty by now, so the refusal below comes from the missing receiver and not from a
  // lack of room.
  consumer.reset();
  auto after_writer = h.start("transport_send_data", send_body(id, {6}));
  ASSERT_TRUE(ready_at_once(after_writer));
  EXPECT_FALSE(after_writer.get().ok);
}

TEST(Relay, WaitingSendIsRefusedWhenTheWriterGoesAway) {
  test::DeviceHarness h;
  std::optional<OutgoingReceiver> consumer;
  const ConnectionId id = h.install_connection(consumer);
  for (std::uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(h.call("transport_send_data", send_body(id, {i})).ok);
  auto waiting = h.start("transport_send_data", send_body(id, {5}));
  // The send must really be waiting before the receiver goes; otherwise this would only test a
  // send made after the writer ended.
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  consumer.reset();  // the writer ends: its message would never be written
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  Answer a = waiting.get();
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {6})).ok);  // and every later send
}

// clears means the cached device list is gone afterwards, and emits means exactly one more
// connection_disconnected event. They differ for a close while idle, which clears the list but has
// nothing to announce.
struct CloseCase {
  const char* name;
  bool connected;
  std::function<json(ConnectionId current)> args;
  bool clears;
  bool emits;
};

TEST(Relay, CloseCases) {
  const std::vector<CloseCase> cases = {
      {"stale id leaves everything", true,
       [](ConnectionId id) {
         return json{{"connectionId", id - 1}};
       },
       false, false},
      {"stale id held as a signed JSON integer", true,
       [](ConnectionId id) {
         // The JSON library stores signed and unsigned integers as different types, so the id must
         // be compared by value. A stale id taken for a missing one would close the current
         // connection.
         return json{{"connectionId", static_cast<std::int64_t>(id - 1)}};
       },
       false, false},
      {"current id", true,
       [](ConnectionId id) {
         return json{{"connectionId", id}};
       },
       true, true},
      {"no id while connected", true, [](ConnectionId) { return json::object(); }, true, true},
      {"null id while connected", true,
       [](ConnectionId) {
         return json{{"connectionId", nullptr}};
       },
       true, true},
      {"no id while idle", false, [](ConnectionId) { return json::object(); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the harness, so it is destroyed after it and the environment lasts as long
    // as the service using it.
    test::TempEnvironment env;
    test::DeviceHarness h;
    std::optional<OutgoingReceiver> consumer;
    h.install_connection(consumer);
    const ConnectionId current = h.install_connection(consumer);
    if (!c.connected) {
      ASSERT_TRUE(h.call("transport_close").ok);
    }
    const auto disconnects_before = h.events("connection_disconnected").size();
    // Stored after the setup close of the idle case, because that close would clear the list and
    // the check below would prove nothing.
    h.device_service.device_list().store({{"x", "/dev/ttyACM9", "studio", std::nullopt, false}});

    Answer a = h.call("transport_close", c.args(current));
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
    EXPECT_EQ(!h.device_service.device_list().get(std::nullopt).has_value(), c.clears);
    auto disconnects = h.events("connection_disconnected");
    // Compared as a difference, since the idle case has already emitted one event during setup.
    // The assertion also guards back() against an empty list.
    ASSERT_EQ(disconnects.size() - disconnects_before, c.emits ? 1u : 0u);
    if (c.emits) {
      EXPECT_EQ(disconnects.back().payload, (json{{"connectionId", current}}));
    }
    // A stale close leaves the connection usable; the others end it.
    EXPECT_EQ(h.call("transport_send_data", send_body(current, {1})).ok, c.connected && !c.clears);
    EXPECT_TRUE(env.log_lines().empty());  // closing never writes the connection log
  }
}

// Unlike transport_close, a release keeps the cached list, though it too ends the connection and
// announces it.
TEST(Relay, ReleaseEmitsOnceAndLeavesTheListCache) {
  test::DeviceHarness h;
  std::optional<OutgoingReceiver> consumer;
  const ConnectionId id = h.install_connection(consumer);
  h.device_service.device_list().store({{"x", "/dev/ttyACM9", "studio", std::nullopt, false}});
  h.device_service.release_connection();
  ASSERT_TRUE(h.wait_until([&] { return h.events("connection_disconnected").size() == 1; }));
  EXPECT_EQ(h.events("connection_disconnected")[0].payload["connectionId"], id);
  auto cached = h.device_service.device_list().get(std::string("/dev/ttyACM9"));
  ASSERT_TRUE(cached.has_value());
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {1})).ok);
  h.device_service.release_connection();  // idle: nothing to announce
  // Gives a wrongly sent second event time to arrive; an immediate count could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(h.events("connection_disconnected").size(), 1u);
}

}  // namespace
}  // namespace lv
