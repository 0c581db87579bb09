#pragma once
// The serial device list: enumeration, the keypad probe that tells the studio port from the monitor port,
// the reasons a keypad port is busy and the availability filter of the other ports.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/available_device.h"
#include "device/port_availability.h"
#include "device/serial_enumerate.h"
#include "device/serial_port.h"

namespace lv::device {

inline constexpr std::uint16_t kKeypadVendorId = 0x1D50;
inline constexpr std::uint16_t kKeypadProductId = 0x615E;

enum class PortRole { Answered, Silent, Unopenable };

struct ProbedRole {
  PortRole role = PortRole::Unopenable;
  std::optional<OpenFailure> failure;  // why, when Unopenable
};

// Writes "PING\n" and listens up to 1.2 s for "PONG".
ProbedRole probe_keypad_port(const std::string& path);

// The label of a keypad row whose ports refuse the user.
inline constexpr std::string_view kNoAccessLabel = "没有权限访问串口";

// What a scan asks of the system; tests hand in their own ports.
struct ScanSources {
  std::function<std::optional<std::vector<SerialPortInfo>>()> enumerate = enumerate_serial_ports;
  std::function<bool()> monitor_running = [] { return false; };  // the monitor program holds a keypad port
  SystemTables tables;                                           // where locks and open files are read
};

std::vector<AvailableDevice> scan_devices_blocking(const std::optional<std::string>& connected_port,
                                                   const ScanSources& sources);

// The row for `--serial-port <path>` or `--serial-port=<path>`, when the arguments hold one.
std::optional<AvailableDevice> command_line_port_row(const std::vector<std::string>& argv);

}  // namespace lv::device
