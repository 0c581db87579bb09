/*
 * Lists nearby keypads and turns a chosen one into the active connection. Both commands run their
 * blocking Bluetooth steps through the runtime's `run_blocking` and resume with the result.
 * Listing opens a central of its own, connects to the keypads it finds to read their names, and
 * hands out ids that a later connect parses back into an address. Connecting clears the old
 * connection, waits for the last link to end, reaches the characteristic and subscribes, and only
 * then installs the outgoing queue and starts the session.
 */
#include "device/ble/gatt_commands.h"

#include <iostream>
#include <regex>
#include <set>

#include "device/ble/gatt_link.h"
#include "device/link_session.h"

namespace lv::device::ble {
namespace {

constexpr auto kListAdapterLimit = std::chrono::seconds(2);
// Counted from before the scan is started, so a slow start shortens the search.
constexpr auto kDiscoveryWindow = std::chrono::seconds(2);

std::string upper(std::string s) {
  // The cast to unsigned char matters: `toupper` is undefined for a negative `char`.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ": the rest is the useful part.
std::string parser_message(const std::exception& e) {
  std::string text = e.what();
  // `rfind` with position 0 tests the prefix only. "[json.exception.parse_error.101] parse error
  // at 1" becomes "parse error at 1"; a text without the prefix passes unchanged.
  if (text.rfind("[json.exception.", 0) == 0)
    if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  return text;
}

// ---- listing ----

class Listing {
 public:
  explicit Listing(Central& central) : central_(central) {}

  // Connects to the peripheral to read its name and adds its row; one that will not connect is left out.
  void take(const Peripheral& p) {
    // The handle is recorded before the connect, so a keypad that is both connected already and
    // found by the scan gets one row, and one that refused is not tried twice.
    if (!seen_.insert(p.handle).second) return;
    if (!central_.connect(p).ok()) {
      std::cout << "Device isn't connected: " << debug_text(p) << "\n" << std::flush;
      return;
    }
    const std::string name = central_.read_name(p).value_or("Unknown");
    // Connected only to read its name: let it go again, so it stays free for other hosts.
    if (!p.connected) central_.disconnect(p);
    // Checked after the disconnect, so that a peripheral without an address is let go as well;
    // with no address there is no id to connect by, hence no row.
    if (!p.address) return;
    rows_.push_back({name, device_id_text(*p.address), "other", std::nullopt, false});
  }

  // Moves the rows out, so call it once, after the last `take`.
  std::vector<AvailableDevice> rows() { return std::move(rows_); }

 private:
  Central& central_;
  std::set<std::string> seen_;
  std::vector<AvailableDevice> rows_;
};

// ---- connecting ----

Result<GattTarget> failed(std::string text) { return Result<GattTarget>::failure(std::move(text)); }

// Compares exactly, case included, and answers the first match or null. The pointer leads into
// `attributes`, so the vector must outlive its use.
const Attribute* first_with_uuid(const std::vector<Attribute>& attributes, std::string_view uuid) {
  for (const auto& a : attributes)
    if (a.uuid == uuid) return &a;
  return nullptr;
}

Result<Attribute> find_characteristic(Central& central, const Peripheral& device) {
  auto services = central.services(device);
  if (!services.ok()) return Result<Attribute>::failure("Failed to find the device services: " + services.error());
  const Attribute* service = first_with_uuid(services.value(), kRpcServiceUuid);
  if (!service)
    return Result<Attribute>::failure("Failed to connect: Unable to locate the required studio GATT service");
  auto characteristics = central.characteristics(*service);
  if (!characteristics.ok())
    return Result<Attribute>::failure("Failed to find the studio service characteristics: " + characteristics.error());
  const Attribute* characteristic = first_with_uuid(characteristics.value(), kRpcCharacteristicUuid);
  if (!characteristic)
    return Result<Attribute>::failure("Failed to connect: Unable to locate the required studio GATT characteristic");
  // Returned as a copy, because the pointer leads into the local list.
  return Result<Attribute>::success(*characteristic);
}

// Steps from the adapter wait to the characteristic; every failure answers its text.
Result<GattTarget> prepare_blocking(const CentralFactory& open, const std::string& id) {
  auto opened = open();
  if (!opened.ok()) return failed("Failed to wait for the BT adapter access: " + opened.error());
  GattTarget target;
  target.central = opened.value();
  Central& central = *target.central;
  const AdapterWait wait = central.wait_until_powered(kConnectAdapterLimit);
  if (wait.outcome != AdapterWait::Outcome::Powered)
    return failed("Failed to wait for the BT adapter access: " + wait.error);

  // Parsed only after the adapter wait: with the adapter off, a malformed id is answered with the
  // adapter's error.
  auto address = parse_device_id(id);
  if (!address.ok()) return failed("设备标识解析失败：" + address.error());
  auto device = central.find_peripheral(address.value());
  if (!device.ok()) return failed("Failed to open the device: " + device.error());
  target.device = device.value();
  // Followed before the connect, so that a drop right after it is already waiting in the stream
  // when the link starts to watch.
  target.events = central.connection_events(target.device);
  if (auto connected = central.connect(target.device); !connected.ok())
    return failed("Failed to connect to the device: " + connected.error());
  // `device.connected` still holds the state from before the connect. A keypad the system had
  // connected already gives false here, and its link is left up at the end.
  target.connected_here = !target.device.connected;
  auto found = find_characteristic(central, target.device);
  if (!found.ok()) {
    release_blocking(target);  // a link this connect brought up is not left behind
    return failed(found.error());
  }
  target.characteristic = found.value();
  return Result<GattTarget>::success(std::move(target));
}

}  // namespace

// AA:BB:CC:DD:EE:FF comes out as "AA:BB:CC:DD:EE:FF" with the quotes as part of the text, the form
// `parse_device_id` reads.
std::string device_id_text(std::string_view address) { return nlohmann::json(std::string(address)).dump(); }

// Fails in three ways: text that is not JSON (an address without its quotes), JSON of another type
// (12 gives "found number"), and a string that is not six hex pairs joined by colons. Lower-case
// input is accepted and raised to upper case.
Result<std::string> parse_device_id(std::string_view id) {
  static const std::regex address_form("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(id);
  } catch (const nlohmann::json::exception& e) {
    return Result<std::string>::failure(parser_message(e));
  }
  if (!parsed.is_string())
    return Result<std::string>::failure(std::string("expected a device address string, found ") + parsed.type_name());
  const auto& text = parsed.get_ref<const std::string&>();
  if (!std::regex_match(text, address_form))
    return Result<std::string>::failure("not a Bluetooth device address: " + parsed.dump());
  return Result<std::string>::success(upper(text));
}

// An empty list and nothing mean different things: no central or no powered adapter gives an empty
// list, while a scan that will not start gives nothing, which the command turns into an error.
std::optional<std::vector<AvailableDevice>> list_gatt_devices_blocking(const CentralFactory& open) {
  auto opened = open();
  if (!opened.ok()) return std::vector<AvailableDevice>{};
  Central& central = *opened.value();
  if (central.wait_until_powered(kListAdapterLimit).outcome != AdapterWait::Outcome::Powered)
    return std::vector<AvailableDevice>{};
  const auto started = std::chrono::steady_clock::now();
  if (auto discovery = central.start_discovery(kRpcServiceUuid); !discovery.ok()) {
    std::cerr << "gatt discover_devices failed: " << discovery.error() << "\n";
    return std::nullopt;
  }
  const auto deadline = started + kDiscoveryWindow;
  Listing listing(central);
  // Keypads the system holds already are taken first, and they use up the same window as the scan.
  for (const auto& p : central.connected_peripherals(kRpcServiceUuid)) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    listing.take(p);
  }
  // The deadline is checked between peripherals only: a `take` begun just before it still runs to
  // its end, so the listing can last longer than the window.
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = central.next_discovered(deadline);
    if (!p) break;
    listing.take(*p);
  }
  central.stop_discovery();
  return listing.rows();
}

asio::awaitable<Answer> gatt_list_devices(DeviceService& service) {
  const CentralFactory open = service.central_factory();
  auto list = [&open] { return list_gatt_devices_blocking(open); };
  auto rows = co_await service.runtime().run_blocking(list);
  if (!rows) co_return Answer::error_value(nullptr);
  // Starts as an array so that no rows answer [] and not null.
  ordered_json out = ordered_json::array();
  for (const auto& row : *rows) out.push_back(to_json(row));
  co_return Answer::success(std::move(out));
}

asio::awaitable<Answer> gatt_connect(DeviceService& service, std::string id) {
  // Drops whatever connection the slot holds, silently: its own tasks see their queue end.
  co_await service.clear(std::nullopt);
  service.device_list().invalidate();
  // Clearing the slot does not itself wait for the keypad's release, which runs as a separate task
  // once the old link is destroyed.
  co_await service.last_gatt_link_end().wait();

  const CentralFactory open = service.central_factory();
  // Borrows `open` and `id`, which live in this coroutine's frame across the wait.
  auto prepare = [&open, &id] { return prepare_blocking(open, id); };
  auto prepared = co_await service.runtime().run_blocking(prepare);
  if (!prepared.ok()) co_return Answer::error(prepared.error());
  GattTarget& target = prepared.value();
  // Turned on before the page can send its first request, so no answer is lost.
  auto subscribe = [&target] { return target.central->subscribe(target.characteristic); };
  Notifications notifications = co_await service.runtime().run_blocking(subscribe);
  // `GattLink` uses its stream without a null check, so a failed subscribe gets one that nothing
  // feeds; reads then wait until it is closed.
  if (!notifications) notifications = new_notification_stream();

  // `begin` is called only once a link exists to set that end. Begun earlier, a failed connect
  // would leave an end nobody sets, and the next connect would wait forever.
  auto link = std::make_shared<GattLink>(service.runtime(), std::move(target), std::move(notifications),
                                         service.last_gatt_link_end().begin());
  OutgoingQueue queue = make_outgoing_queue();
  const ConnectionId connection_id = co_await service.install(std::nullopt, std::move(queue.sender));
  // Invalidated again, since a listing made while this connect was under way may have been cached.
  service.device_list().invalidate();
  start_link_session(service, std::move(link), std::move(queue.receiver), connection_id);
  co_return Answer::success(connection_id);
}

}  // namespace lv::device::ble
