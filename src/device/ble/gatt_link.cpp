#include "device/ble/gatt_link.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>

#include "device/connection_log.h"
#include "device/relay.h"
#include "device/serial_scan.h"

namespace lv::device::ble {
namespace {

constexpr auto kListAdapterLimit = std::chrono::seconds(2);
constexpr auto kDiscoveryWindow = std::chrono::seconds(2);

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ": the rest is the useful part.
std::string parser_message(const std::exception& e) {
  std::string text = e.what();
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
    if (!seen_.insert(p.handle).second) return;
    if (central_.connect(p)) {
      std::cout << "Device isn't connected: " << debug_text(p) << "\n" << std::flush;
      return;
    }
    const std::string name = central_.read_name(p).value_or("Unknown");
    // Connected only to read its name: let it go again, so it stays free for other hosts.
    if (!p.connected) central_.disconnect(p);
    if (!p.address) return;
    rows_.push_back({name, device_id_text(*p.address), "other", std::nullopt, false});
  }

  std::vector<AvailableDevice> rows() { return std::move(rows_); }

 private:
  Central& central_;
  std::set<std::string> seen_;
  std::vector<AvailableDevice> rows_;
};

// ---- connecting ----

struct GattTarget {
  std::shared_ptr<Central> central;
  Peripheral device;
  Attribute characteristic;
  ConnectionEvents events;
  bool connected_here = false;  // this connect brought the link up, so its end takes it down
};

Result<GattTarget> failed(std::string text) { return Result<GattTarget>::failure(std::move(text)); }

const Attribute* first_with_uuid(const std::vector<Attribute>& attributes, std::string_view uuid) {
  for (const auto& a : attributes)
    if (a.uuid == uuid) return &a;
  return nullptr;
}

// The link's end takes down a link that its connect brought up.
void release_blocking(const GattTarget& target) {
  if (target.connected_here) target.central->disconnect(target.device);
}

Result<Attribute> find_characteristic(Central& central, const Peripheral& device) {
  auto services = central.services(device);
  if (!services.ok()) return Result<Attribute>::failure("Failed to find the device services: " + services.error());
  const Attribute* service = first_with_uuid(services.value(), kRpcServiceUuid);
  if (!service) return Result<Attribute>::failure("Failed to connect: Unable to locate the required studio GATT service");
  auto characteristics = central.characteristics(*service);
  if (!characteristics.ok())
    return Result<Attribute>::failure("Failed to find the studio service characteristics: " + characteristics.error());
  const Attribute* characteristic = first_with_uuid(characteristics.value(), kRpcCharacteristicUuid);
  if (!characteristic) return Result<Attribute>::failure("Failed to connect: Unable to locate the required studio GATT characteristic");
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
  if (wait.outcome != AdapterWait::Outcome::Powered) return failed("Failed to wait for the BT adapter access: " + wait.error);

  auto address = parse_device_id(id);
  if (!address.ok()) return failed("设备标识解析失败：" + address.error());
  auto device = central.find_peripheral(address.value());
  if (!device.ok()) return failed("Failed to open the device: " + device.error());
  target.device = device.value();
  target.events = central.connection_events(target.device);
  if (auto e = central.connect(target.device)) return failed("Failed to connect to the device: " + *e);
  target.connected_here = !target.device.connected;
  auto found = find_characteristic(central, target.device);
  if (!found.ok()) {
    release_blocking(target);  // a link this connect brought up is not left behind
    return failed(found.error());
  }
  target.characteristic = found.value();
  return Result<GattTarget>::success(std::move(target));
}

// ---- the end of the last link ----

// Set once a link has let its keypad go; any number of connects may wait for it.
class LinkEnded {
 public:
  void set() {
    WaiterList<bool> waiting;
    {
      std::lock_guard g(m_);
      done_ = true;
      waiting.swap(waiters_);
    }
    for (auto& w : waiting) w->complete(true);
  }
  template <class Token = asio::use_awaitable_t<>>
  auto wait(Token&& token = {}) {
    return asio::async_initiate<Token, void(bool)>(
        [this](auto handler) {
          auto waiter = make_waiter<bool>(std::move(handler));
          {
            std::lock_guard g(m_);
            if (!done_) {
              waiters_.push_back(std::move(waiter));
              return;
            }
          }
          waiter->complete(true);
        },
        token);
  }

 private:
  std::mutex m_;
  bool done_ = false;
  WaiterList<bool> waiters_;
};

// The last link's end, so that a new connect to the same keypad is not taken down by the old
// link's release.
class LastLinkEnd {
 public:
  std::shared_ptr<LinkEnded> begin() {
    auto ended = std::make_shared<LinkEnded>();
    std::lock_guard g(m_);
    last_ = ended;
    return ended;
  }
  asio::awaitable<void> wait() {
    std::shared_ptr<LinkEnded> last;
    {
      std::lock_guard g(m_);
      last = last_;
    }
    if (last) co_await last->wait();
  }

 private:
  std::mutex m_;
  std::shared_ptr<LinkEnded> last_;
};

LastLinkEnd& last_link_end() {
  static LastLinkEnd end;
  return end;
}

// ---- the three tasks ----

asio::awaitable<void> notification_reader(AppContext& app, Notifications notifications, ConnectionId id) {
  if (!notifications) co_return;
  while (auto value = co_await notifications->next()) {
    if (!co_await slot_is_own(app.connection, id)) co_return;
    emit_connection_data(app, id, value->data(), value->size());
  }
}

asio::awaitable<void> disconnection_watcher(AppContext& app, ConnectionEvents events, ConnectionId id) {
  while (auto connected = co_await events->next()) {
    if (*connected) continue;
    if (!co_await clear_slot_if_own(app.connection, id)) co_return;
    log_connection_event(kGattDisconnectedMessage);
    emit_connection_disconnected(app, id);
    co_return;
  }
}

struct WriteCall {
  Central* central;
  const Attribute* characteristic;
  const Bytes* message;
  Check operator()() const { return central->write(*characteristic, *message); }
};

struct ReleaseCall {
  const GattTarget* target;
  void operator()() const { release_blocking(*target); }
};

asio::awaitable<void> writer(AppContext& app, GattTarget target, OutgoingReceiver receiver, Notifications notifications,
                             std::shared_ptr<LinkEnded> ended, ConnectionId id) {
  bool failed_write = false;
  {
    OutgoingReceiver queue = std::move(receiver);  // dropped before the slot is touched: later sends are refused
    while (auto message = co_await queue.receive()) {
      const WriteCall write{target.central.get(), &target.characteristic, &*message};
      if (auto error = co_await app.runtime.run_blocking(write)) {
        std::cerr << "ble write failed: " << *error << "\n";
        failed_write = true;
        break;
      }
    }
  }
  if (notifications) notifications->close();
  target.events->close();
  const ReleaseCall release{&target};
  co_await app.runtime.run_blocking(release);
  ended->set();
  if (!co_await clear_slot_if_own(app.connection, id)) co_return;
  if (!failed_write) co_return;
  log_connection_event(kGattWriteFailedMessage);
  emit_connection_disconnected(app, id);
}

struct PrepareCall {
  const CentralFactory* open;
  const std::string* id;
  Result<GattTarget> operator()() const { return prepare_blocking(*open, *id); }
};

struct SubscribeCall {
  const GattTarget* target;
  Notifications operator()() const { return target->central->subscribe(target->characteristic); }
};

struct ListCall {
  const CentralFactory* open;
  std::optional<std::vector<AvailableDevice>> operator()() const { return list_gatt_devices_blocking(*open); }
};

}  // namespace

std::string device_id_text(std::string_view address) { return nlohmann::json(std::string(address)).dump(); }

Result<std::string> parse_device_id(std::string_view id) {
  static const std::regex address_form("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(id);
  } catch (const nlohmann::json::exception& e) {
    return Result<std::string>::failure(parser_message(e));
  }
  if (!parsed.is_string()) return Result<std::string>::failure(std::string("expected a device address string, found ") + parsed.type_name());
  const auto& text = parsed.get_ref<const std::string&>();
  if (!std::regex_match(text, address_form)) return Result<std::string>::failure("not a Bluetooth device address: " + parsed.dump());
  return Result<std::string>::success(upper(text));
}

std::optional<std::vector<AvailableDevice>> list_gatt_devices_blocking(const CentralFactory& open) {
  auto opened = open();
  if (!opened.ok()) return std::vector<AvailableDevice>{};
  Central& central = *opened.value();
  if (central.wait_until_powered(kListAdapterLimit).outcome != AdapterWait::Outcome::Powered) return std::vector<AvailableDevice>{};
  const auto started = std::chrono::steady_clock::now();
  if (auto e = central.start_discovery(kRpcServiceUuid)) {
    std::cerr << "gatt discover_devices failed: " << *e << "\n";
    return std::nullopt;
  }
  const auto deadline = started + kDiscoveryWindow;
  Listing listing(central);
  for (const auto& p : central.connected_peripherals(kRpcServiceUuid)) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    listing.take(p);
  }
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = central.next_discovered(deadline);
    if (!p) break;
    listing.take(*p);
  }
  central.stop_discovery();
  return listing.rows();
}

asio::awaitable<Answer> gatt_list_devices(AppContext& app, CentralFactory open) {
  const ListCall list{&open};
  auto rows = co_await app.runtime.run_blocking(list);
  if (!rows) co_return Answer::error_value(nullptr);
  json out = json::array();
  for (const auto& row : *rows) out.push_back(json(to_json(row)));
  co_return Answer::success(std::move(out));
}

asio::awaitable<Answer> gatt_connect(AppContext& app, std::string id, CentralFactory open) {
  co_await clear_slot_silently(app.connection);
  invalidate_device_list_cache();
  co_await last_link_end().wait();

  const PrepareCall prepare{&open, &id};
  auto prepared = co_await app.runtime.run_blocking(prepare);
  if (!prepared.ok()) co_return Answer::error(prepared.error());
  GattTarget target = std::move(prepared.value());

  OutgoingQueue queue = make_outgoing_queue();
  const ConnectionId connection_id = co_await install_connection(app.connection, std::nullopt, std::move(queue.sender));
  const SubscribeCall subscribe{&target};
  Notifications notifications = co_await app.runtime.run_blocking(subscribe);

  auto executor = app.runtime.executor();
  asio::co_spawn(executor, notification_reader(app, notifications, connection_id), asio::detached);
  asio::co_spawn(executor, disconnection_watcher(app, target.events, connection_id), asio::detached);
  asio::co_spawn(executor, writer(app, std::move(target), std::move(queue.receiver), notifications, last_link_end().begin(), connection_id),
                 asio::detached);
  co_return Answer::success(connection_id);
}

}  // namespace lv::device::ble
