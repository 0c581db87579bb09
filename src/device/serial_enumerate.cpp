/*
 * Lists serial ports by walking the udev "tty" subsystem and keeping the entries that look like
 * usable hardware. Each syspath becomes a temporary device object, which is filtered by kernel
 * name and, for ttyS ports, by its UART type; what passes is copied into plain values. The result
 * is empty-handed in two ways: nullopt when udev fails, an empty vector when no port qualifies.
 */
#include "device/serial_enumerate.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace lv::device {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A missing and an empty attribute both give nullopt. The text is copied because udev's string
// lives no longer than the device object.
std::optional<std::string> attribute(udev_device* d, const char* name) {
  const char* v = udev_device_get_sysattr_value(d, name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// Sysfs writes ids as bare hex, so "1d50" becomes 0x1D50; a missing attribute gives 0.
std::uint16_t hex_id(udev_device* d, const char* name) {
  auto v = attribute(d, name);
  return v ? static_cast<std::uint16_t>(std::strtoul(v->c_str(), nullptr, 16)) : 0;
}

// The kernel makes ttyS0..ttyS31 whether or not a UART exists; an absent one reports port type 0.
bool is_real_uart(udev_device* tty) {
  if (!udev_device_get_parent(tty)) return false;
  auto type = attribute(tty, "type");
  return type && *type != "0";
}

std::optional<SerialPortInfo> describe(udev_device* tty) {
  const char* node = udev_device_get_devnode(tty);
  if (!node) return std::nullopt;
  const std::string_view name = udev_device_get_sysname(tty);
  const bool usb_name = starts_with(name, "ttyACM") || starts_with(name, "ttyUSB");
  if (!usb_name && !(starts_with(name, "ttyS") && is_real_uart(tty))) return std::nullopt;

  SerialPortInfo info;
  info.path = node;
  // The parent is borrowed from tty and released with it, so it must not go into a UdevPtr.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    info.usb = true;
    info.vendor_id = hex_id(usb, "idVendor");
    info.product_id = hex_id(usb, "idProduct");
    info.product = attribute(usb, "product");
    info.serial_number = attribute(usb, "serial");
  }
  return info;
}

}  // namespace

std::optional<std::vector<SerialPortInfo>> enumerate_serial_ports() {
  UdevPtr<udev> u(udev_new());
  if (!u) return std::nullopt;
  UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
  if (!e || udev_enumerate_add_match_subsystem(e.get(), "tty") < 0 || udev_enumerate_scan_devices(e.get()) < 0)
    return std::nullopt;

  std::vector<SerialPortInfo> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
    UdevPtr<udev_device> tty(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
    // A device unplugged since the scan gives null here and is skipped.
    if (!tty) continue;
    if (auto info = describe(tty.get())) ports.push_back(std::move(*info));
  }
  // Plain text order: /dev/ttyS10 comes before /dev/ttyS2.
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return ports;
}

}  // namespace lv::device
