#pragma once
// The serial ports the system knows, with their USB identity when they sit on USB.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::device {

struct SerialPortInfo {
  std::string path;
  bool usb = false;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> product;
  std::optional<std::string> serial_number;
};

// USB serial ports (/dev/ttyACM*, /dev/ttyUSB*) and on-board UARTs that have a real port behind them,
// in device-node order; nothing when the udev database cannot be read.
std::optional<std::vector<SerialPortInfo>> enumerate_serial_ports();

}  // namespace lv::device
