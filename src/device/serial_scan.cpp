/*
 * Builds the device list that the user picks from. Ports are enumerated, made unique by normalised
 * path and split by USB id: non-keypad ports become rows at once, keypad ports are first probed in
 * parallel. A port that answers the ping is the monitor port and a silent one is the studio port;
 * one that cannot be opened is judged by its failure and by whether a studio port was found.
 * Monitor rows are then dropped, the connected port is marked, unavailable other ports are
 * filtered out and the rest is sorted. The calls block, so they belong on a worker thread.
 */
#include "device/serial_scan.h"

#include <unistd.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "device/probe_answer.h"
#include "device/serial_port.h"

namespace lv::device {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kStudioLabel = "Studio 改键口";
constexpr std::string_view kMonitorLabel = "监控口（勿选）";
constexpr std::string_view kDefaultKeypadLabel = "Zarvi Q.1";
constexpr std::string_view kHeldByMonitorReason = "被监控占用";
constexpr std::string_view kChangedReason = "端口状态已变化，请刷新列表后重试";

struct ProbedPort {
  std::string path;
  std::string label;
  std::string keypad;  // the keypad's serial number: its ports share it
  ProbedRole probed;
};

void write_ping(int fd) { [[maybe_unused]] auto n = ::write(fd, "PING\n", 5); }

// Just a failed enumeration is repeated, with up to two pauses of 300 ms; an empty list is a valid
// answer and returns at once.
std::optional<std::vector<SerialPortInfo>> enumerate_with_retries(const ScanSources& sources) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(milliseconds(300));
    if (auto ports = sources.enumerate()) return ports;
  }
  return std::nullopt;
}

AvailableDevice row(std::string label, std::string id, std::string kind,
                    std::optional<std::string> reason = std::nullopt) {
  return {std::move(label), std::move(id), std::move(kind), std::move(reason), false};
}

// Opens the port a second time to learn why it is held now. If that succeeds, the cause has passed
// since the probe, and the temporary open closes on return.
std::string busy_reason(const std::string& path, const ScanSources& sources) {
  if (sources.monitor_running()) return std::string(kHeldByMonitorReason);
  OpenResult again = open_serial_port(path);
  if (again.ok()) return std::string(kChangedReason);
  return serial_error_text(again.error());
}

void mark_connected(std::vector<AvailableDevice>& list, const std::string& connected) {
  bool found = false;
  for (auto& d : list) {
    if (d.id != connected) continue;
    found = true;
    d.connected = true;
    d.kind = "studio";
    d.busy_reason = std::string(kConnectedReason);
  }
  // The connected port may be missing from the enumeration or have lost its row as a monitor; it
  // is listed regardless.
  if (!found) {
    AvailableDevice d = row(std::string(kStudioLabel), connected, "studio");
    d.connected = true;
    list.push_back(std::move(d));
  }
}

// Every keypad port is probed at once, so a scan of several keypads waits about one probe's deadline;
// the results keep the ports' order.
std::vector<ProbedPort> probe_all(std::vector<ProbedPort> ports) {
  std::vector<std::future<ProbedRole>> roles;
  roles.reserve(ports.size());
  // launch::async forces a thread per port; the default policy could defer the probes and run them
  // one after another inside get().
  for (const auto& p : ports) roles.push_back(std::async(std::launch::async, probe_keypad_port, p.path));
  for (std::size_t i = 0; i < ports.size(); ++i) ports[i].probed = roles[i].get();
  return ports;
}

int kind_rank(const std::string& kind) { return kind == "studio" ? 0 : kind == "other" ? 1 : 2; }

}  // namespace

// The port is held exclusively for the whole probe and closes when the result goes out of scope.
ProbedRole probe_keypad_port(const std::string& path) {
  OpenResult port = open_serial_port(path);
  if (!port.ok()) return {PortRole::Unopenable, port.error()};
  const int fd = port.value().get();
  write_ping(fd);
  ProbeAnswer answer;
  // The deadline is checked between reads, not during one. On a silent port the reads start near
  // 0, 520 and 1040 ms, and the last may run to about 1540 ms.
  const auto deadline = Clock::now() + milliseconds(1200);
  auto next_ping = Clock::now() + milliseconds(500);
  char buffer[ProbeAnswer::kLimit];
  while (Clock::now() < deadline && !answer.full()) {
    const long n = read_with_timeout(fd, buffer, answer.room(), milliseconds(500));
    if (n > 0) {
      if (answer.take({buffer, static_cast<std::size_t>(n)})) return {PortRole::Answered, std::nullopt};
      continue;
    }
    // The ping is repeated only while nothing has arrived, so a partly received answer is left to
    // complete.
    if (answer.empty() && Clock::now() >= next_ping) {
      write_ping(fd);
      next_ping = Clock::now() + milliseconds(500);
    }
    // Keeps a port whose reads fail at once from spinning the loop until the deadline.
    std::this_thread::sleep_for(milliseconds(20));
  }
  return {answer.answered() ? PortRole::Answered : PortRole::Silent, std::nullopt};
}

std::vector<AvailableDevice> scan_devices_blocking(const std::optional<std::string>& connected_port,
                                                   const ScanSources& sources) {
  // If enumeration fails for good, the scan goes on with no ports, so a connected port still gets
  // its row.
  const auto ports = enumerate_with_retries(sources).value_or(std::vector<SerialPortInfo>{});
  std::vector<AvailableDevice> list;
  std::set<std::string> seen, keypad_paths, unopenable_keypad_paths;
  std::vector<ProbedPort> keypads;

  for (const auto& port : ports) {
    std::string path = normalized_port_path(port.path);
    // Two device nodes can normalise to the same path; the first one wins.
    if (!seen.insert(path).second) continue;
    if (!port.usb) {
      list.push_back(row(path, path, "other"));
    } else if (port.vendor_id != kKeypadVendorId || port.product_id != kKeypadProductId) {
      list.push_back(row(port.product.value_or("Unnamed device"), path, "other"));
    } else {
      keypad_paths.insert(path);
      keypads.push_back({path, port.product.value_or(std::string(kDefaultKeypadLabel)), port.serial_number.value_or(""),
                         ProbedRole{}});
    }
  }
  const std::vector<ProbedPort> probed = probe_all(std::move(keypads));

  // Needs the results of all probes, because a silent port changes how unopenable ports are
  // listed, even those that come before it.
  const bool studio_found =
      std::any_of(probed.begin(), probed.end(), [](const auto& p) { return p.probed.role == PortRole::Silent; });
  std::set<std::string> refused_keypads;
  for (const auto& p : probed) {
    switch (p.probed.role) {
      case PortRole::Answered:
        list.push_back(row(std::string(kMonitorLabel), p.path, "monitor"));
        break;
      case PortRole::Silent:
        list.push_back(row(std::string(kStudioLabel), p.path, "studio"));
        break;
      // probe_keypad_port fills in failure for this role, so it can be dereferenced below.
      case PortRole::Unopenable:
        unopenable_keypad_paths.insert(p.path);
        if (studio_found) {
          list.push_back(row(std::string(kMonitorLabel), p.path, "monitor"));
        } else if (p.probed.failure->kind == OpenFailureKind::PermissionDenied) {
          // One row per keypad that says what to do, not a busy row per port.
          if (refused_keypads.insert(p.keypad).second)
            list.push_back(row(p.label + " \u00B7 " + std::string(kNoAccessLabel), p.path, "busy",
                               serial_error_text(*p.probed.failure)));
        } else {
          std::string reason = busy_reason(p.path, sources);
          list.push_back(row(p.label + " \u00B7 " + reason, p.path, "busy", reason));
        }
        break;
    }
  }

  // Has to run before mark_connected. The connected port's own lock makes its probe fail, so it
  // can be labelled a monitor here; mark_connected then brings it back as a studio row.
  std::erase_if(list, [](const auto& d) { return d.kind == "monitor"; });
  if (connected_port) mark_connected(list, *connected_port);
  // Keypad ports were already tried by the probe and the connected one is in use, so just the
  // remaining ports are tested.
  std::erase_if(list, [&](const auto& d) {
    if (d.connected || keypad_paths.count(d.id) || unopenable_keypad_paths.count(d.id)) return false;
    return !port_openable_retry(d.id);
  });
  // Studio rows come first, then other, then the rest; a stable sort keeps the enumeration order
  // within each kind.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return kind_rank(a.kind) < kind_rank(b.kind); });
  return list;
}

std::optional<AvailableDevice> command_line_port_row(const std::vector<std::string>& argv) {
  std::optional<std::string> value;
  // Stopping one short means a trailing --serial-port without a value is ignored, and an empty
  // argv is fine. For {"app", "--serial-port", "/dev/ttyS1"} the match at index 1 takes index 2.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == "--serial-port") {
      value = argv[i + 1];
      break;
    }
  // The two-argument form wins wherever it stands; the "=" form is looked for only when it is
  // absent.
  if (!value) {
    constexpr std::string_view prefix = "--serial-port=";
    for (const auto& a : argv)
      if (a.compare(0, prefix.size(), prefix) == 0) {
        value = a.substr(prefix.size());
        break;
      }
  }
  if (!value) return std::nullopt;
  return row("CLI Port: " + *value, *value, "other");
}

}  // namespace lv::device
