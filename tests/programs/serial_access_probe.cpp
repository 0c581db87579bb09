// Opens serial ports as whoever runs it, so a test can try them as an unprivileged user:
//   serial_access_probe open <path>          prints "opened" or the open's error text
//   serial_access_probe scan <path>...       prints the device list of a keypad on these ports (JSON)
#include <iostream>
#include <string_view>

#include "device/serial_port.h"
#include "device/serial_scan.h"

int main(int argc, char** argv) {
  using namespace lv::device;
  if (argc >= 3 && std::string_view(argv[1]) == "open") {
    auto opened = open_serial_port(argv[2]);
    std::cout << (opened.ok() ? std::string("opened") : serial_error_text(opened.error())) << "\n";
    return 0;
  }
  if (argc >= 3 && std::string_view(argv[1]) == "scan") {
    std::vector<SerialPortInfo> ports;
    for (int i = 2; i < argc; ++i)
      ports.push_back({argv[i], true, kKeypadVendorId, kKeypadProductId, std::nullopt, "SN1"});
    ScanSources sources;
    sources.enumerate = [ports] { return std::optional(ports); };
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& d : scan_devices_blocking(std::nullopt, sources)) rows.push_back(to_json(d));
    std::cout << rows.dump() << "\n";
    return 0;
  }
  std::cerr << "usage: serial_access_probe open <path> | scan <path>...\n";
  return 2;
}
