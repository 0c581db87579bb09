// The central on BlueZ over D-Bus. One private connection to the system bus per central; its signals
// run on a thread of its own with its own main context, which keeps a mirror of BlueZ's objects.
// Method calls are made synchronously from the calling (blocking-pool) thread.
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "device/ble/central.h"

namespace lv::device::ble {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapterIface = "org.bluez.Adapter1";
constexpr const char* kDeviceIface = "org.bluez.Device1";
constexpr const char* kServiceIface = "org.bluez.GattService1";
constexpr const char* kCharacteristicIface = "org.bluez.GattCharacteristic1";
constexpr const char* kObjectManagerIface = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";
// Bounds start as well: it waits for loaded_, which on_objects_loaded sets even when this call
// times out.
constexpr int kLoadTimeoutMs = 5000;
constexpr int kCallTimeoutMs = 30000;  // BlueZ's own connection and ATT time-outs are shorter
constexpr auto kResolveLimit = std::chrono::seconds(10);
// Lowered only after shut_down, so a central still closing its bus counts as open.
std::atomic<std::size_t> live_centrals{0};

// One owned GVariant reference.
class Variant {
 public:
  Variant() = default;
  // ref_sink claims a floating value but adds a reference to an ordinary one, so a caller with a
  // reference of its own must still drop it, as properties_of does.
  explicit Variant(GVariant* v) : v_(v ? g_variant_ref_sink(v) : nullptr) {}
  Variant(const Variant& o) : v_(o.v_ ? g_variant_ref(o.v_) : nullptr) {}
  // The by-value parameter holds its own reference; after the swap its destructor releases the old
  // one, which covers self-assignment too.
  Variant& operator=(Variant o) {
    std::swap(v_, o.v_);
    return *this;
  }
  ~Variant() {
    if (v_) g_variant_unref(v_);
  }
  GVariant* get() const { return v_; }

 private:
  GVariant* v_ = nullptr;
};

using Properties = std::map<std::string, Variant>;
using Interfaces = std::map<std::string, Properties>;

// GLib calls need the pointer to be null when they are given &err.e, so one that has received an
// error cannot be used for another call.
struct GErrorPtr {
  GError* e = nullptr;
  ~GErrorPtr() {
    if (e) g_error_free(e);
  }
};

// "org.bluez.Error.Failed: le-connection-abort-by-local"
std::string debug_form(GError* e) {
  // The remote name is read first, because stripping removes the message prefix it is read from.
  // Local errors, such as a time-out, have no remote name and use the name of the error domain.
  gchar* remote = g_dbus_error_get_remote_error(e);
  std::string name = remote ? remote : g_quark_to_string(e->domain);
  g_free(remote);
  g_dbus_error_strip_remote_error(e);
  return name + ": " + e->message;
}

// Strips the message in place, so has_remote_name must be asked before this.
std::string message_of(GError* e) {
  g_dbus_error_strip_remote_error(e);
  return e->message;
}

bool has_remote_name(GError* e, const char* name) {
  gchar* remote = g_dbus_error_get_remote_error(e);
  const bool same = remote && std::string_view(remote) == name;
  g_free(remote);
  return same;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Expects an a{sv} dictionary. The iterator hands out each value with a reference, which is
// dropped once Variant holds its own.
Properties properties_of(GVariant* dict) {
  Properties out;
  GVariantIter it;
  g_variant_iter_init(&it, dict);
  const gchar* key;
  GVariant* value;
  while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
    out[key] = Variant(value);
    g_variant_unref(value);
  }
  return out;
}

// Mirrors BlueZ's objects in objects_, keyed by object path, interface and property. The D-Bus
// thread updates the mirror under m_ and notifies changed_; public methods read it under m_ or
// wait on changed_ until it shows what they need. D-Bus calls are made with m_ released, since
// they can block for long and the signal handlers would stall. start comes first, then
// wait_until_powered, which picks the adapter that discovery uses; connect must precede services
// for the link-loss check to mean anything.
class BluezCentral final : public Central {
 public:
  BluezCentral() { ++live_centrals; }
  ~BluezCentral() override {
    // The D-Bus thread and its callbacks use this object through a raw pointer, so they must end
    // before the members do.
    shut_down();
    --live_centrals;
  }

  // Connects to the system bus and loads BlueZ's objects; a missing BlueZ is not an error here.
  Result<void> start() {
    GErrorPtr err;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &err.e);
    if (!address) return Result<void>::failure("cannot reach the system bus: " + message_of(err.e));
    // A message bus expects a Hello call before anything else; the message-bus flag has GIO make
    // it.
    bus_ = g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &err.e);
    g_free(address);
    if (!bus_) return Result<void>::failure("cannot reach the system bus: " + message_of(err.e));
    // With exit-on-close set, GIO would end the process when the bus connection is lost.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(m_);
    // Waits for the first load to finish, successful or not, so later methods find either a filled
    // mirror or bluez_running_ false. As the load is answered from the main loop, the loop is also
    // known to run before shut_down can quit it.
    changed_.wait(lock, [this] { return loaded_; });
    return Result<void>::success();
  }

  AdapterWait wait_until_powered(std::chrono::milliseconds limit) override {
    std::unique_lock lock(m_);
    if (!bluez_running_) return {AdapterWait::Outcome::Unavailable, "the Bluetooth service (org.bluez) is not running"};
    const auto adapter = default_adapter_locked();
    if (!adapter) return {AdapterWait::Outcome::Unavailable, "no Bluetooth adapter"};
    // The wait ends when the adapter powers up or when it vanishes, and `settled` is true for
    // both. That is why the Gone test comes before `settled` is looked at.
    const bool settled = changed_.wait_for(
        lock, limit, [&] { return !has_interface(*adapter, kAdapterIface) || powered_locked(*adapter); });
    if (!has_interface(*adapter, kAdapterIface))
      return {AdapterWait::Outcome::Gone, "adapter event stream closed unexpectedly"};
    if (!settled) return {AdapterWait::Outcome::TimedOut, "the Bluetooth adapter stayed off"};
    // Discovery calls go to this adapter from now on, and is_device_of_adapter filters by it.
    adapter_ = *adapter;
    return {AdapterWait::Outcome::Powered, {}};
  }

  Result<void> start_discovery(std::string_view service_uuid) override {
    GVariantBuilder filter;
    g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
    const std::string uuid(service_uuid);
    const gchar* uuids[] = {uuid.c_str(), nullptr};
    g_variant_builder_add(&filter, "{sv}", "UUIDs", g_variant_new_strv(uuids, 1));
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
    {
      // Reset before the calls, because signals about devices can arrive ahead of the
      // StartDiscovery reply and would be ignored while discovering_ is false.
      std::lock_guard g(m_);
      discovery_uuid_ = lower(service_uuid);
      discovered_.clear();
      reported_.clear();
      discovering_ = true;
    }
    // The a{sv} in the format takes the builder and ends it, so `filter` cannot be used again.
    if (auto set = call(adapter_, kAdapterIface, "SetDiscoveryFilter", g_variant_new("(a{sv})", &filter)); !set.ok())
      return stop_with(set.error());
    if (auto started = call(adapter_, kAdapterIface, "StartDiscovery", nullptr); !started.ok())
      return stop_with(started.error());
    return Result<void>::success();
  }

  std::vector<Peripheral> connected_peripherals(std::string_view service_uuid) override {
    // Answered from the mirror alone, without a scan or a D-Bus call.
    std::lock_guard g(m_);
    std::vector<Peripheral> out;
    for (const auto& [path, interfaces] : objects_)
      if (is_device_of_adapter(path) && offers_locked(path, lower(service_uuid)) &&
          bool_prop(path, kDeviceIface, "Connected"))
        out.push_back(peripheral_locked(path));
    return out;
  }

  std::optional<Peripheral> next_discovered(std::chrono::steady_clock::time_point until) override {
    std::unique_lock lock(m_);
    // The predicate is tested before waiting, so a queued device is returned even if `until` has
    // already passed. Other changes to the mirror wake the wait but do not end it.
    if (!changed_.wait_until(lock, until, [this] { return !discovered_.empty(); })) return std::nullopt;
    const std::string path = discovered_.front();
    discovered_.erase(discovered_.begin());
    // The device may have been removed since it was queued; nullopt then comes back before the
    // time limit.
    if (!has_interface(path, kDeviceIface)) return std::nullopt;
    return peripheral_locked(path);
  }

  void stop_discovery() override {
    {
      // Cleared before the call, so signals still arriving queue nothing more. Paths already
      // queued stay until the next start_discovery.
      std::lock_guard g(m_);
      discovering_ = false;
    }
    (void)call(adapter_, kAdapterIface, "StopDiscovery", nullptr);
  }

  Result<Peripheral> find_peripheral(std::string_view address) override {
    std::lock_guard g(m_);
    for (const auto& [path, interfaces] : objects_) {
      if (!is_device_of_adapter(path)) continue;
      const auto known = string_prop(path, kDeviceIface, "Address");
      // Compared without regard to case, so "AA:BB" finds "aa:bb".
      if (known && lower(*known) == lower(address)) return Result<Peripheral>::success(peripheral_locked(path));
    }
    return Result<Peripheral>::failure("the Bluetooth adapter knows no device " + std::string(address));
  }

  Result<void> connect(const Peripheral& p) override {
    {
      std::lock_guard g(m_);
      // Taken before the call, so a link loss during or after Connect makes the two counts differ,
      // which services checks.
      connect_drops_[p.handle] = drops_[p.handle];
    }
    GErrorPtr err;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kBluez, p.handle.c_str(), kDeviceIface, "Connect", nullptr,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err.e);
    if (reply) {
      g_variant_unref(reply);
      return Result<void>::success();
    }
    // An existing link is as good as a new one. This must be tested before message_of strips the
    // error name.
    if (has_remote_name(err.e, "org.bluez.Error.AlreadyConnected")) return Result<void>::success();
    return Result<void>::failure(message_of(err.e));
  }

  void disconnect(const Peripheral& p) override { (void)call(p.handle, kDeviceIface, "Disconnect", nullptr); }

  std::optional<std::string> read_name(const Peripheral& p) override {
    std::lock_guard g(m_);
    return string_prop(p.handle, kDeviceIface, "Name");
  }

  ConnectionEvents connection_events(const Peripheral& p) override {
    auto stream = std::make_shared<EventStream<bool>>();
    std::lock_guard g(m_);
    // The list holds weak pointers: once the caller lets go of the stream, push_connection_locked
    // skips it. Only later changes are pushed, not the present state.
    connection_streams_[p.handle].push_back(stream);
    return stream;
  }

  Result<std::vector<Attribute>> services(const Peripheral& p) override {
    std::unique_lock lock(m_);
    // Comparing counts catches a drop even when the device has reconnected since. If connect
    // stored 2 and Connected then went false, drops_ is 3, and 3 != 2 fails the call although
    // Connected may be true again.
    const auto dropped = [&] {
      return !has_interface(p.handle, kDeviceIface) || drops_[p.handle] != connect_drops_[p.handle];
    };
    const bool settled = changed_.wait_for(
        lock, kResolveLimit, [&] { return dropped() || bool_prop(p.handle, kDeviceIface, "ServicesResolved"); });
    // Tested before `settled`, because a drop also ends the wait with `settled` true.
    if (dropped())
      return Result<std::vector<Attribute>>::failure("the device disconnected before its services were resolved");
    if (!settled) return Result<std::vector<Attribute>>::failure("the device did not resolve its services in time");
    return Result<std::vector<Attribute>>::success(children_locked(p.handle, kServiceIface, "Device"));
  }

  Result<std::vector<Attribute>> characteristics(const Attribute& service) override {
    std::lock_guard g(m_);
    // An unknown service is an error, while a known one without characteristics gives an empty
    // list.
    if (!has_interface(service.handle, kServiceIface))
      return Result<std::vector<Attribute>>::failure("the service is gone");
    return Result<std::vector<Attribute>>::success(children_locked(service.handle, kCharacteristicIface, "Service"));
  }

  Notifications subscribe(const Attribute& characteristic) override {
    auto stream = new_notification_stream();
    {
      // Registered before notifications start, so the first one is not lost.
      std::lock_guard g(m_);
      notification_streams_[characteristic.handle].push_back(stream);
    }
    // m_ is free during this call, so a value that arrives before the reply can still reach the
    // stream.
    if (call(characteristic.handle, kCharacteristicIface, "StartNotify", nullptr).ok()) return stream;
    stream->close();
    return nullptr;
  }

  Result<void> write(const Attribute& characteristic, const Bytes& value) override {
    static const std::uint8_t none = 0;
    // data() of an empty vector may be null, so the address of `none` is passed with length 0
    // instead.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.empty() ? &none : value.data(), value.size(), 1);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // A request is a write with response, so the peripheral acknowledges the value.
    g_variant_builder_add(&options, "{sv}", "type", g_variant_new_string("request"));
    GErrorPtr err;
    // "@ay" inserts the ready-made array and a{sv} ends the builder. The call takes over the
    // floating parameters, so nothing is freed here on either outcome.
    GVariant* reply = g_dbus_connection_call_sync(bus_, kBluez, characteristic.handle.c_str(), kCharacteristicIface,
                                                  "WriteValue", g_variant_new("(@aya{sv})", bytes, &options), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err.e);
    if (!reply) return Result<void>::failure(debug_form(err.e));
    g_variant_unref(reply);
    return Result<void>::success();
  }

 private:
  // ---- the D-Bus thread ----

  void run() {
    // GIO delivers signals and asynchronous replies to the context that is thread-default when the
    // request is made. Without this they would go to the global context, which this loop does not
    // run.
    g_main_context_push_thread_default(context_);
    // Subscribed before the load, so a change made while GetManagedObjects is under way still
    // reaches the mirror.
    subscribe_signals();
    load_objects();
    g_main_loop_run(loop_);
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    // Dispatches what is already queued while this object still exists, since the callbacks carry
    // a raw pointer to it.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  void shut_down() {
    // start may have failed before creating the thread, the bus or the loop, so each is tested.
    if (thread_.joinable()) {
      g_main_loop_quit(loop_);
      // Joined first: from here on no signal handler can push into a stream or use the bus while
      // they are closed and released.
      thread_.join();
    }
    close_all_streams();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
  }

  void subscribe_signals() {
    auto on = [this](const char* sender, const char* iface, const char* member, const char* arg0,
                     GDBusSignalCallback cb) {
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, sender, iface, member, nullptr, arg0,
                                                                  G_DBUS_SIGNAL_FLAGS_NONE, cb, this, nullptr));
    };
    on(kBluez, kObjectManagerIface, "InterfacesAdded", nullptr, &BluezCentral::on_interfaces_added);
    on(kBluez, kObjectManagerIface, "InterfacesRemoved", nullptr, &BluezCentral::on_interfaces_removed);
    on(kBluez, kPropertiesIface, "PropertiesChanged", nullptr, &BluezCentral::on_properties_changed);
    // Sent by the bus itself, with arg0 limiting it to BlueZ's name, so it arrives even while
    // BlueZ is not running.
    on("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", kBluez, &BluezCentral::on_owner_changed);
  }

  void load_objects() {
    // Asynchronous, so the D-Bus thread goes on handling signals meanwhile. GIO turns a reply of
    // another type into an error, which lets on_objects_loaded iterate without checking the shape.
    g_dbus_connection_call(bus_, kBluez, "/", kObjectManagerIface, "GetManagedObjects", nullptr,
                           G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, kLoadTimeoutMs, nullptr,
                           &BluezCentral::on_objects_loaded, this);
  }

  static void on_objects_loaded(GObject* source, GAsyncResult* res, gpointer self_ptr) {
    auto* self = static_cast<BluezCentral*>(self_ptr);
    GErrorPtr err;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err.e);
    std::lock_guard g(self->m_);
    // Set on failure too; otherwise start would wait forever on a system without BlueZ.
    self->loaded_ = true;
    self->bluez_running_ = reply != nullptr;
    if (reply) {
      GVariant* objects = g_variant_get_child_value(reply, 0);
      GVariantIter it;
      g_variant_iter_init(&it, objects);
      const gchar* path;
      GVariant* interfaces;
      // "&o" borrows the path from `objects`, which must outlive its use, while "@" gives a new
      // reference that is dropped in each round.
      while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        self->add_interfaces_locked(path, interfaces);
        g_variant_unref(interfaces);
      }
      g_variant_unref(objects);
      g_variant_unref(reply);
    }
    self->changed_.notify_all();
  }

  static void on_interfaces_added(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<BluezCentral*>(self_ptr);
    const gchar* path;
    GVariant* interfaces;
    g_variant_get(params, "(&o@a{sa{sv}})", &path, &interfaces);
    std::lock_guard g(self->m_);
    self->add_interfaces_locked(path, interfaces);
    g_variant_unref(interfaces);
    // A new device may bring its UUIDs with this signal alone, so the scan is told here as well as
    // on property changes.
    if (self->has_interface(path, kDeviceIface)) self->note_seen_locked(path);
    self->changed_.notify_all();
  }

  static void on_interfaces_removed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<BluezCentral*>(self_ptr);
    const gchar* path;
    GVariant* names;
    g_variant_get(params, "(&o@as)", &path, &names);
    std::lock_guard g(self->m_);
    GVariantIter it;
    g_variant_iter_init(&it, names);
    const gchar* name;
    while (g_variant_iter_next(&it, "&s", &name)) self->remove_interface_locked(path, name);
    g_variant_unref(names);
    self->changed_.notify_all();
  }

  static void on_properties_changed(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                    GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<BluezCentral*>(self_ptr);
    const gchar* iface;
    GVariant* changed;
    GVariant* invalidated;
    g_variant_get(params, "(&s@a{sv}@as)", &iface, &changed, &invalidated);
    std::lock_guard g(self->m_);
    self->change_properties_locked(path, iface, properties_of(changed));
    // Invalidated properties come without a value, so the old one is dropped rather than left
    // stale.
    GVariantIter it;
    g_variant_iter_init(&it, invalidated);
    const gchar* name;
    while (g_variant_iter_next(&it, "&s", &name)) self->objects_[path][iface].erase(name);
    g_variant_unref(changed);
    g_variant_unref(invalidated);
    self->changed_.notify_all();
  }

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* params, gpointer self_ptr) {
    auto* self = static_cast<BluezCentral*>(self_ptr);
    const gchar* name;
    const gchar* old_owner;
    const gchar* new_owner;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // An empty new owner means the name was given up. Otherwise BlueZ has started or been
    // replaced, and bluez_running_ follows the outcome of the new load.
    if (*new_owner) {
      self->load_objects();
      return;
    }
    // The service went away: every object with it, every connection ends.
    std::lock_guard g(self->m_);
    self->bluez_running_ = false;
    // The paths are copied because remove_interface_locked erases from objects_, which would break
    // a loop over it.
    std::vector<std::string> paths;
    for (const auto& [path, interfaces] : self->objects_) paths.push_back(path);
    // Removing the interfaces one by one, not just clearing the map, is what reports lost
    // connections and closes the notification streams.
    for (const auto& path : paths)
      for (const auto& iface :
           std::vector<std::string>{kDeviceIface, kCharacteristicIface, kAdapterIface, kServiceIface})
        self->remove_interface_locked(path, iface);
    // Drops objects that still hold interfaces other than those four.
    self->objects_.clear();
    self->changed_.notify_all();
  }

  // ---- the mirror (every *_locked function runs under m_) ----

  void add_interfaces_locked(const std::string& path, GVariant* interfaces) {
    GVariantIter it;
    g_variant_iter_init(&it, interfaces);
    const gchar* iface;
    GVariant* props;
    while (g_variant_iter_next(&it, "{&s@a{sv}}", &iface, &props)) {
      // Merges into what is known: a repeated load overwrites properties of the same name and
      // keeps the rest.
      for (auto& [name, value] : properties_of(props)) objects_[path][iface][name] = value;
      g_variant_unref(props);
    }
  }

  void remove_interface_locked(const std::string& path, const std::string& iface) {
    auto found = objects_.find(path);
    // An interface that is not in the mirror changes nothing, so a removal reported twice counts
    // as one drop.
    if (found == objects_.end() || !found->second.erase(iface)) return;
    if (iface == kDeviceIface) {
      // A removed device counts as a lost link even if no Connected=false came before, and this
      // ends a wait in services.
      ++drops_[path];
      push_connection_locked(path, false);
    }
    // The list goes too, so a characteristic that comes back needs a new subscribe.
    if (iface == kCharacteristicIface) close_streams(notification_streams_, path);
    if (found->second.empty()) objects_.erase(found);
  }

  void change_properties_locked(const std::string& path, const std::string& iface, const Properties& changed) {
    // Stored first, so note_seen_locked below judges the new UUIDs and not the old ones.
    for (const auto& [name, value] : changed) objects_[path][iface][name] = value;
    if (iface == kDeviceIface) {
      if (auto c = changed.find("Connected"); c != changed.end()) {
        const bool connected = g_variant_get_boolean(c->second.get());
        // Only a change to false counts. Coming up leaves the number alone, so it still equals the
        // one connect stored.
        if (!connected) ++drops_[path];
        push_connection_locked(path, connected);
      }
      // A device BlueZ already knew is not announced again by InterfacesAdded. A new RSSI shows
      // that the scan hears it, and new UUIDs may make it match only now.
      if (changed.count("RSSI") || changed.count("UUIDs")) note_seen_locked(path);
    }
    if (iface == kCharacteristicIface) {
      // BlueZ delivers a characteristic's notifications as changes of its Value property.
      if (auto v = changed.find("Value"); v != changed.end()) {
        gsize n = 0;
        // The array belongs to the variant, so Bytes copies it.
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(v->second.get(), &n, 1));
        push_notification_locked(path, Bytes(data, data + n));
      }
    }
  }

  // A device the scan reported: queued once per scan when it offers the wanted service.
  void note_seen_locked(const std::string& path) {
    if (!discovering_ || !is_device_of_adapter(path) || !offers_locked(path, discovery_uuid_)) return;
    // Marked only after the service test above, so a device first seen without its UUIDs can still
    // be queued when they arrive.
    if (!reported_.insert(path).second) return;
    discovered_.push_back(path);
  }

  void push_connection_locked(const std::string& path, bool connected) {
    auto found = connection_streams_.find(path);
    if (found == connection_streams_.end()) return;
    // Streams whose reader has gone no longer lock and are passed over.
    for (auto& weak : found->second)
      if (auto s = weak.lock()) s->push(connected);
  }

  void push_notification_locked(const std::string& path, const Bytes& value) {
    auto found = notification_streams_.find(path);
    if (found == notification_streams_.end()) return;
    for (auto& weak : found->second)
      if (auto s = weak.lock()) s->push(value);
  }

  template <class Map>
  static void close_streams(Map& streams, const std::string& path) {
    auto found = streams.find(path);
    if (found == streams.end()) return;
    for (auto& weak : found->second)
      if (auto s = weak.lock()) s->close();
    streams.erase(found);
  }

  void close_all_streams() {
    std::lock_guard g(m_);
    for (auto& [path, list] : notification_streams_)
      for (auto& weak : list)
        if (auto s = weak.lock()) s->close();
    for (auto& [path, list] : connection_streams_)
      for (auto& weak : list)
        if (auto s = weak.lock()) s->close();
    notification_streams_.clear();
    connection_streams_.clear();
  }

  bool has_interface(const std::string& path, const char* iface) const {
    auto found = objects_.find(path);
    return found != objects_.end() && found->second.count(iface);
  }

  // The pointer leads into objects_, so use it only while m_ is held and before the mirror is
  // changed.
  const Variant* prop(const std::string& path, const char* iface, const char* name) const {
    auto o = objects_.find(path);
    if (o == objects_.end()) return nullptr;
    auto i = o->second.find(iface);
    if (i == o->second.end()) return nullptr;
    auto p = i->second.find(name);
    return p == i->second.end() ? nullptr : &p->second;
  }

  bool bool_prop(const std::string& path, const char* iface, const char* name) const {
    // A missing property, one of another type and a false one all read as false.
    const Variant* v = prop(path, iface, name);
    return v && g_variant_is_of_type(v->get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v->get());
  }

  std::optional<std::string> string_prop(const std::string& path, const char* iface, const char* name) const {
    const Variant* v = prop(path, iface, name);
    // Object paths are accepted because Adapter, Device and Service, which callers compare, hold
    // paths.
    if (!v || !(g_variant_is_of_type(v->get(), G_VARIANT_TYPE_STRING) ||
                g_variant_is_of_type(v->get(), G_VARIANT_TYPE_OBJECT_PATH)))
      return std::nullopt;
    return std::string(g_variant_get_string(v->get(), nullptr));
  }

  // `uuid` must already be in lower case, since only the device's side is lowered here.
  bool offers_locked(const std::string& path, const std::string& uuid) const {
    const Variant* v = prop(path, kDeviceIface, "UUIDs");
    if (!v || !g_variant_is_of_type(v->get(), G_VARIANT_TYPE_STRING_ARRAY)) return false;
    gsize n = 0;
    const gchar** uuids = g_variant_get_strv(v->get(), &n);
    bool found = false;
    for (gsize i = 0; i < n && !found; ++i) found = lower(uuids[i]) == uuid;
    // Only the array was allocated; the strings in it belong to the variant, so g_free is enough.
    g_free(uuids);
    return found;
  }

  bool powered_locked(const std::string& adapter) const { return bool_prop(adapter, kAdapterIface, "Powered"); }

  std::optional<std::string> default_adapter_locked() const {
    // The map is sorted by path, so with hci0 and hci1 under the same parent hci0 is chosen,
    // whichever was reported first.
    for (const auto& [path, interfaces] : objects_)
      if (interfaces.count(kAdapterIface)) return path;
    return std::nullopt;
  }

  bool is_device_of_adapter(const std::string& path) const {
    // Until wait_until_powered sets adapter_, devices of any adapter pass. After that, a device
    // without an Adapter property does not.
    return has_interface(path, kDeviceIface) &&
           (adapter_.empty() || string_prop(path, kDeviceIface, "Adapter") == adapter_);
  }

  Peripheral peripheral_locked(const std::string& path) const {
    // The object path is the handle for later calls; `connected` is a snapshot and does not follow
    // the link.
    return {path, string_prop(path, kDeviceIface, "Address"), bool_prop(path, kDeviceIface, "Connected")};
  }

  // Objects with `iface` whose `parent_prop` names `parent`, by path.
  std::vector<Attribute> children_locked(const std::string& parent, const char* iface, const char* parent_prop) const {
    // UUIDs are returned in lower case; an object without one is still listed, with an empty UUID.
    std::vector<Attribute> out;
    for (const auto& [path, interfaces] : objects_)
      if (interfaces.count(iface) && string_prop(path, iface, parent_prop) == parent)
        out.push_back({path, lower(string_prop(path, iface, "UUID").value_or(""))});
    return out;
  }

  // ---- calls ----

  Result<void> call(const std::string& path, const char* iface, const char* method, GVariant* params) {
    // Can block for up to kCallTimeoutMs, so call it without m_. A floating `params` is taken
    // over, and null sends no arguments. The content of the reply is dropped, so this suits
    // methods where success is the whole answer.
    GErrorPtr err;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kBluez, path.c_str(), iface, method, params, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err.e);
    if (!reply) return Result<void>::failure(debug_form(err.e));
    g_variant_unref(reply);
    return Result<void>::success();
  }

  Result<void> stop_with(std::string error) {
    // Takes back the flag start_discovery set ahead of its calls, so note_seen_locked queues
    // nothing after a failed start.
    std::lock_guard g(m_);
    discovering_ = false;
    return Result<void>::failure(std::move(error));
  }

  // These three are set before the thread starts and released after it has joined, so they are
  // used without m_.
  GDBusConnection* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::vector<guint> subscriptions_;  // touched on the D-Bus thread only

  std::mutex m_;
  std::condition_variable changed_;  // the mirror changed
  bool loaded_ = false;
  bool bluez_running_ = false;
  std::map<std::string, Interfaces> objects_;
  std::string adapter_;                            // set once the wait found it powered
  std::map<std::string, unsigned> drops_;          // per device: how often its link went down
  std::map<std::string, unsigned> connect_drops_;  // drops_ when the last connect began
  bool discovering_ = false;
  std::string discovery_uuid_;
  std::vector<std::string> discovered_;
  // Keeps paths after next_discovered has taken them, so repeated RSSI changes do not queue a
  // device again.
  std::set<std::string> reported_;
  std::map<std::string, std::vector<std::weak_ptr<EventStream<Bytes>>>> notification_streams_;
  std::map<std::string, std::vector<std::weak_ptr<EventStream<bool>>>> connection_streams_;
};

}  // namespace

std::string debug_text(const Peripheral& p) {
  // With handle "/x", no address and no link this gives: Peripheral { handle: "/x", address: None,
  // connected: false }
  return "Peripheral { handle: \"" + p.handle +
         "\", address: " + (p.address ? "\"" + *p.address + "\"" : std::string("None")) +
         ", connected: " + (p.connected ? "true" : "false") + " }";
}

std::size_t open_bluez_centrals() { return live_centrals; }

Result<std::shared_ptr<Central>> open_bluez_central() {
  auto central = std::make_shared<BluezCentral>();
  // On failure the last reference goes here, and the destructor releases whatever start had
  // opened.
  if (auto started = central->start(); !started.ok()) return failure_of<std::shared_ptr<Central>>(started);
  return Result<std::shared_ptr<Central>>::success(std::move(central));
}

}  // namespace lv::device::ble
