// The Bluetooth LE link against BlueZ played on a private bus, with keypads whose studio
// characteristic answers through the keypad simulator's RPC core: listing, connecting, an RPC call
// both ways, the ways a connection ends, and the connect failures.
#include <gtest/gtest.h>

#include "device/ble/gatt_commands.h"
#include "device/connection_log.h"
#include "device_harness.h"
#include "fixtures/ble_keypad.h"
#include "fixtures/fake_central.h"

namespace lv {
namespace {

using test::send_body;

constexpr const char* kKeypad = "C0:FF:EE:00:00:01";
const std::string kKeypadId = "\"C0:FF:EE:00:00:01\"";
// Request 1: core.getDeviceInfo, framed.
const device::Bytes kDeviceInfoRequest = {0xAB, 0x08, 0x01, 0x1A, 0x02, 0x08, 0x01, 0xAD};

// Ends what a test left connected while the keypads still run, and waits until the link let go of BlueZ.
struct GattHarness : test::DeviceHarness {
  ~GattHarness() {
    call("transport_close");
    wait_until([] { return device::ble::open_bluez_centrals() == 0; });
  }
};

ordered_json row(const std::string& label, const std::string& address) {
  return {{"label", label},
          {"id", "\"" + address + "\""},
          {"kind", "other"},
          {"busyReason", nullptr},
          {"connected", false}};
}

std::uint64_t connect(GattHarness& h, const std::string& id = kKeypadId) {
  Answer a = h.call("gatt_connect", json{{"id", id}});
  EXPECT_TRUE(a.ok) << a.value.dump();
  return a.ok ? a.value.get<std::uint64_t>() : 0;
}

bool contains(const device::Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::vector<json> disconnections(GattHarness& h) {
  std::vector<json> out;
  for (auto& e : h.events("connection_disconnected")) out.push_back(e.payload);
  return out;
}

TEST(GattList, ListsKeypadsOfferingTheStudioServiceByName) {
  fixtures::BleKeypad keypads({"--device", "C0:FF:EE:00:00:01,keypad", "--device", "AA:00:00:00:00:02,unnamed",
                               "--device", "BB:00:00:00:00:03,refuses", "--device", "DD:00:00:00:00:04,other",
                               "--device", "EE:00:00:00:00:05,keypad,Desk Pad", "--connected", "EE:00:00:00:00:05"});
  GattHarness h;
  Answer a = h.call("gatt_list_devices");
  ASSERT_TRUE(a.ok) << a.value.dump();
  // The one connected to the system comes first; the refusing one and the one without the service are absent.
  EXPECT_EQ(a.value, ordered_json::array({row("Desk Pad", "EE:00:00:00:00:05"), row("Zarvi Q.1", kKeypad),
                                          row("Unknown", "AA:00:00:00:00:02")}));

  const auto state = keypads.dump();
  EXPECT_EQ(state["filter"], (json{{"UUIDs", {"00000000-0196-6107-c967-c5cfb1c2482a"}}, {"Transport", "le"}}));
  EXPECT_FALSE(state["discovering"]);
  // Connected only to read their names, the listed keypads are let go; the system's own link stays.
  EXPECT_FALSE(state["devices"][kKeypad]["connected"]);
  EXPECT_FALSE(state["devices"]["AA:00:00:00:00:02"]["connected"]);
  EXPECT_TRUE(state["devices"]["EE:00:00:00:00:05"]["connected"]);
}

TEST(GattList, NoBluetoothGivesAnEmptyList) {
  for (auto args : std::vector<std::vector<std::string>>{{"--no-adapter"}, {"--no-bluez"}, {"--powered-off"}}) {
    SCOPED_TRACE(args[0]);
    fixtures::BleKeypad keypads(args);
    GattHarness h;
    Answer a = h.call("gatt_list_devices");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, json::array());
  }
}

TEST(GattList, NoSystemBusGivesAnEmptyList) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  GattHarness h;
  Answer a = h.call("gatt_list_devices");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, json::array());
}

TEST(GattConnection, RelaysAnRpcCallAsOneWritePerMessage) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto id = connect(h);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(keypad.device(kKeypad)["notifying"]);

  ASSERT_TRUE(h.call("transport_send_data", send_body(id, kDeviceInfoRequest)).ok);
  ASSERT_TRUE(h.wait_until([&] { return contains(h.data_of(id), "2.3.1"); })) << "no device info answer";
  const auto answer = h.data_of(id);
  EXPECT_EQ(answer.front(), 0xAB);
  EXPECT_EQ(answer.back(), 0xAD);
  EXPECT_TRUE(contains(answer, "Zarvi Q.1"));

  // An empty message is an empty write; a long one is not split.
  ASSERT_TRUE(h.call("transport_send_data", send_body(id, {})).ok);
  ASSERT_TRUE(h.call("transport_send_data", send_body(id, device::Bytes(600, 0x11))).ok);
  ASSERT_TRUE(h.wait_until([&] { return keypad.device(kKeypad)["writes"].size() == 3; }));
  EXPECT_EQ(keypad.device(kKeypad)["writes"], (json::array({{{"size", 8}, {"type", "request"}},
                                                            {{"size", 0}, {"type", "request"}},
                                                            {{"size", 600}, {"type", "request"}}})));
  EXPECT_TRUE(disconnections(h).empty());
  EXPECT_TRUE(env.log_lines().empty());
  EXPECT_EQ(h.call("serial_last_port").value, nullptr);  // a Bluetooth LE link is no serial port
}

TEST(GattConnection, KeypadDroppingTheLinkEndsItOnceWithItsLogLine) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto id = connect(h);
  keypad.command(std::string("disconnect ") + kKeypad);
  ASSERT_TRUE(h.wait_until([&] { return !disconnections(h).empty(); }));
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {1})).ok);  // the slot is empty: the task is done
  EXPECT_EQ(disconnections(h), std::vector<json>{json({{"connectionId", id}})});
  const auto lines = env.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("] gatt: 蓝牙连接事件 Disconnected"), std::string::npos);
}

TEST(GattConnection, KeypadVanishingMidCallEndsTheConnection) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto id = connect(h);
  keypad.command("silent on");
  ASSERT_TRUE(h.call("transport_send_data", send_body(id, kDeviceInfoRequest)).ok);
  ASSERT_TRUE(h.wait_until([&] { return keypad.device(kKeypad)["writes"].size() == 1; }));
  keypad.command(std::string("remove ") + kKeypad);
  ASSERT_TRUE(h.wait_until([&] { return !disconnections(h).empty(); }));
  EXPECT_FALSE(h.call("transport_send_data", send_body(id, {1})).ok);
  EXPECT_EQ(disconnections(h), std::vector<json>{json({{"connectionId", id}})});
  EXPECT_TRUE(h.data_of(id).empty());
  ASSERT_EQ(env.log_lines().size(), 1u);
  EXPECT_NE(env.log_lines()[0].find("gatt: 蓝牙连接事件 Disconnected"), std::string::npos);
}

TEST(GattConnection, RefusedWriteEndsTheConnectionWithItsLogLine) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto id = connect(h);
  keypad.command("refuse-writes on");
  ASSERT_TRUE(h.call("transport_send_data", send_body(id, kDeviceInfoRequest)).ok);
  ASSERT_TRUE(h.wait_until([&] { return !disconnections(h).empty(); }));
  EXPECT_EQ(disconnections(h), std::vector<json>{json({{"connectionId", id}})});
  ASSERT_EQ(env.log_lines().size(), 1u);
  EXPECT_NE(env.log_lines()[0].find("] gatt: 写失败"), std::string::npos);
  // The link this connect brought up is taken down again.
  ASSERT_TRUE(h.wait_until([&] { return !keypad.device(kKeypad)["connected"].get<bool>(); }));
}

TEST(GattConnection, CloseEndsItSilentlyAndLetsTheKeypadGo) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto id = connect(h);
  ASSERT_TRUE(h.call("transport_close", json{{"connectionId", id}}).ok);
  ASSERT_TRUE(h.wait_until([&] { return !keypad.device(kKeypad)["connected"].get<bool>(); }));
  EXPECT_FALSE(keypad.device(kKeypad)["notifying"]);
  EXPECT_EQ(disconnections(h), std::vector<json>{json({{"connectionId", id}})});  // the close's own event only
  EXPECT_TRUE(env.log_lines().empty());
}

TEST(GattConnection, ANewConnectReplacesTheOldOneWithoutAnEvent) {
  test::TempEnvironment env;
  fixtures::BleKeypad keypad;
  GattHarness h;
  const auto first = connect(h);
  ASSERT_TRUE(h.wait_until([&] { return keypad.device(kKeypad)["connected"].get<bool>(); }));
  const auto second = connect(h);
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(h.call("transport_send_data", send_body(second, kDeviceInfoRequest)).ok);
  ASSERT_TRUE(h.wait_until([&] { return contains(h.data_of(second), "Zarvi Q.1"); }));
  EXPECT_FALSE(h.call("transport_send_data", send_body(first, {1})).ok);
  EXPECT_TRUE(keypad.device(kKeypad)["connected"]);  // the old link's release came before the new link
  EXPECT_TRUE(disconnections(h).empty());
  EXPECT_TRUE(env.log_lines().empty());
}

TEST(GattConnection, ConnectGoesOnOnceTheAdapterIsSwitchedOn) {
  fixtures::BleKeypad keypad({"--powered-off"});
  GattHarness h;
  auto pending = h.start("gatt_connect", json{{"id", kKeypadId}});
  keypad.command("power on");
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  Answer a = pending.get();
  EXPECT_TRUE(a.ok) << a.value.dump();
}

TEST(GattConnection, FailuresOnBluezAnswerTheirTextsAndLeaveTheSlotEmpty) {
  struct Case {
    std::vector<std::string> fixture;
    std::string id;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"--no-adapter"}, kKeypadId, "Failed to wait for the BT adapter access: no Bluetooth adapter"},
      {{"--no-bluez"},
       kKeypadId,
       "Failed to wait for the BT adapter access: the Bluetooth service (org.bluez) is not running"},
      {{},
       "C0:FF",
       "设备标识解析失败：parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'C'"},
      {{},
       "\"11:22:33:44:55:66\"",
       "Failed to open the device: the Bluetooth adapter knows no device 11:22:33:44:55:66"},
      {{"--device", "C0:FF:EE:00:00:01,refuses"},
       kKeypadId,
       "Failed to connect to the device: le-connection-abort-by-local"},
      {{"--device", "C0:FF:EE:00:00:01,drops"},
       kKeypadId,
       "Failed to find the device services: the device disconnected before its services were resolved"},
      {{"--device", "C0:FF:EE:00:00:01,no-service"},
       kKeypadId,
       "Failed to connect: Unable to locate the required studio GATT service"},
      {{"--device", "C0:FF:EE:00:00:01,no-characteristic"},
       kKeypadId,
       "Failed to connect: Unable to locate the required studio GATT characteristic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TempEnvironment env;
    fixtures::BleKeypad keypad(c.fixture);
    GattHarness h;
    Answer a = h.call("gatt_connect", json{{"id", c.id}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.text);
    EXPECT_FALSE(h.call("transport_send_data", send_body(1, {1})).ok);
    EXPECT_TRUE(env.log_lines().empty());
    if (!c.fixture.empty() && c.fixture[0] == "--device") {
      EXPECT_FALSE(keypad.device(kKeypad)["connected"]);
    }
  }
}

TEST(GattConnection, EachConnectStepAnswersItsOwnFailureText) {
  using Outcome = device::ble::AdapterWait::Outcome;
  using Setup = std::function<void(fixtures::FakeCentral&)>;
  struct Case {
    Setup setup;
    std::string id;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[](auto& c) {
         c.adapter = {Outcome::TimedOut, "the Bluetooth adapter stayed off"};
       },
       kKeypadId, "Failed to wait for the BT adapter access: the Bluetooth adapter stayed off"},
      {[](auto& c) {
         c.adapter = {Outcome::Gone, "adapter event stream closed unexpectedly"};
       },
       kKeypadId, "Failed to wait for the BT adapter access: adapter event stream closed unexpectedly"},
      {[](auto&) {}, "42", "设备标识解析失败：expected a device address string, found number"},
      {[](auto&) {}, "\"C0:FF:EE\"", "设备标识解析失败：not a Bluetooth device address: \"C0:FF:EE\""},
      {[](auto& c) { c.find_failure = "unknown"; }, kKeypadId, "Failed to open the device: unknown"},
      {[](auto& c) { c.connect_failure = "refused"; }, kKeypadId, "Failed to connect to the device: refused"},
      {[](auto& c) { c.services_failure = "timed out"; }, kKeypadId, "Failed to find the device services: timed out"},
      {[](auto& c) {
         c.service_list = {{"battery", "0000180f-0000-1000-8000-00805f9b34fb"}};
       },
       kKeypadId, "Failed to connect: Unable to locate the required studio GATT service"},
      {[](auto& c) { c.characteristics_failure = "gone"; }, kKeypadId,
       "Failed to find the studio service characteristics: gone"},
      {[](auto& c) { c.characteristic_list = {}; }, kKeypadId,
       "Failed to connect: Unable to locate the required studio GATT characteristic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto fake = std::make_shared<fixtures::FakeCentral>();
    c.setup(*fake);
    test::DeviceHarness h;
    h.device_service.use_central_factory(
        [fake] { return Result<std::shared_ptr<device::ble::Central>>::success(fake); });
    Answer a = h.call("gatt_connect", json{{"id", c.id}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.text);
    EXPECT_FALSE(fake->connected);  // a link that the connect brought up is taken down again
    EXPECT_FALSE(h.call("transport_send_data", send_body(1, {1})).ok);
  }
}

// The values the stream holds, in order. Once `up_to` are taken the stream is closed: a value still
// queued beyond them is taken all the same, and the empty stream ends the wait.
std::vector<device::ble::Bytes> take_queued(device::ble::EventStream<device::ble::Bytes>& stream, std::size_t up_to) {
  std::vector<device::ble::Bytes> taken;
  for (;;) {
    auto next = stream.next(asio::use_future);
    if (taken.size() == up_to) stream.close();
    auto value = next.get();
    if (!value) return taken;
    taken.push_back(std::move(*value));
  }
}

// What reaches a reader that has taken nothing yet, the slowest there is, when the keypad sends `count`
// notifications of `size` bytes: the central's own link to the keypad, subscribed as a connection is.
std::vector<device::ble::Bytes> flood_unread(std::size_t count, std::size_t size, std::size_t up_to) {
  fixtures::BleKeypad keypad;
  auto opened = device::ble::open_bluez_central();
  if (!opened.ok()) throw std::runtime_error(opened.error());
  auto central = opened.value();
  auto device = central->find_peripheral(kKeypad);
  if (!device.ok() || !central->connect(device.value()).ok()) throw std::runtime_error("no link to the keypad");
  auto services = central->services(device.value());
  if (!services.ok() || services.value().empty()) throw std::runtime_error("no services");
  auto characteristics = central->characteristics(services.value().front());
  if (!characteristics.ok() || characteristics.value().empty()) throw std::runtime_error("no characteristic");
  auto events = central->connection_events(device.value());
  auto notifications = central->subscribe(characteristics.value().front());
  if (!notifications) throw std::runtime_error("no notifications");

  keypad.command(std::string("flood ") + kKeypad + " " + std::to_string(count) + " " + std::to_string(size));
  // The link's drop comes after the flood on the same bus connection: once it is seen, every
  // notification of the flood has reached the stream.
  keypad.command(std::string("disconnect ") + kKeypad);
  for (;;) {
    auto connected = events->next(asio::use_future).get();
    if (!connected) throw std::runtime_error("connection events ended");
    if (!*connected) break;
  }
  events->close();
  return take_queued(*notifications, up_to);
}

TEST(GattNotifications, ALongAnswerAtTheSmallestMtuWaitsWholeForTheReader) {
  // 80 KiB in the 20 bytes a notification carries at the default MTU of 23: far more notifications
  // than a bound by their number would keep.
  constexpr std::size_t kCount = 4096, kSize = 20;
  const auto taken = flood_unread(kCount, kSize, kCount);
  ASSERT_EQ(taken.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i)
    ASSERT_EQ(taken[i], device::ble::Bytes(kSize, static_cast<std::uint8_t>(i))) << "notification " << i;
}

// Each waiting notification counts with what it holds beyond its bytes: a flood of empty or one-byte
// values stays within the bound as one of the longest values does.
TEST(GattNotifications, AFloodTheReaderDoesNotTakeStaysBoundedByWhatItHolds) {
  for (const std::size_t size : {std::size_t{512}, std::size_t{1}, std::size_t{0}}) {  // 512: the longest value
    SCOPED_TRACE(size);
    const device::ble::Bytes one(size, 0);
    const std::size_t cost = device::ble::queued_notification_cost(one);
    EXPECT_GE(cost, sizeof(device::ble::Bytes) + size);
    const std::size_t fits = device::ble::kMaxQueuedNotificationBytes / cost;
    const auto taken = flood_unread(fits + 64, size, fits);
    ASSERT_EQ(taken.size(), fits);
    for (std::size_t i = 0; i < fits; ++i)
      ASSERT_EQ(taken[i], device::ble::Bytes(size, static_cast<std::uint8_t>(i))) << "notification " << i;
  }
}

TEST(GattDeviceId, IsTheJsonTextOfTheUpperCaseAddress) {
  EXPECT_EQ(device::ble::device_id_text("C0:FF:EE:00:00:01"), "\"C0:FF:EE:00:00:01\"");
  auto parsed = device::ble::parse_device_id("\"c0:ff:ee:00:00:0a\"");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value(), "C0:FF:EE:00:00:0A");
}

}  // namespace
}  // namespace lv
