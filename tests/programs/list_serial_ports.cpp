// Prints the serial ports udev reports and the device list a scan makes of them, as JSON lines.
// Run under umockdev-run to see a faked USB keypad.
#include <iostream>

#include "device/serial_enumerate.h"
#include "device/serial_scan.h"

int main() {
  using namespace lv::device;
  auto ports = enumerate_serial_ports();
  if (!ports) {
    std::cout << "{\"error\":\"enumeration failed\"}\n";
    return 1;
  }
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const auto& p : *ports)
    listed.push_back({{"path", p.path},
                      {"usb", p.usb},
                      {"vendorId", p.vendor_id},
                      {"productId", p.product_id},
                      {"product", p.product ? nlohmann::ordered_json(*p.product) : nullptr},
                      {"serial", p.serial_number ? nlohmann::ordered_json(*p.serial_number) : nullptr}});
  std::cout << listed.dump() << "\n";
  ScanSources sources;
  sources.monitor_running = [] { return false; };
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& d : scan_devices_blocking(std::nullopt, sources)) rows.push_back(to_json(d));
  std::cout << rows.dump() << "\n";
  return 0;
}
