// Serial scan time with 1 and with 4 keypad ports on pseudo-terminals (each a silent studio port,
// so each costs its full probe). Prints figures.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "../tests/fixtures/pty_keypad.h"
#include "device/serial_scan.h"
#include "figures.h"

int main() {
  using namespace lv;
  for (int count : {1, 4}) {
    // Declared inside the loop, so the one-port pass destroys its port before the four-port pass
    // creates its own.
    std::vector<std::unique_ptr<fixtures::PtyPort>> ports;
    std::vector<device::SerialPortInfo> infos;
    for (int i = 0; i < count; ++i) {
      ports.push_back(std::make_unique<fixtures::PtyPort>(fixtures::PtyPort::Role::Studio));
      // The pseudo-terminals are described by hand with the keypad's vendor and product ids, as no
      // USB device stands behind them to supply any.
      infos.push_back(
          {ports.back()->path(), true, device::kKeypadVendorId, device::kKeypadProductId, std::nullopt, std::nullopt});
    }
    device::ScanSources sources;
    // The list is captured by value and returned afresh on each call, so all three runs scan the
    // same ports.
    sources.enumerate = [infos] { return std::optional(infos); };
    sources.monitor_running = [] { return false; };
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const auto rows = device::scan_devices_blocking(std::nullopt, sources);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("serial scan, %d port(s), run %d: %7.1f ms, %zu row(s)\n", count, run + 1, ms, rows.size());
      runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    // After sorting, index 1 of the three runs is the median: 812, 805 and 950 ms record 812, so
    // one slow run does not move the figure.
    bench::record_figure(count == 1 ? "scan.1.ms" : "scan.4.ms", runs[1]);
  }
  const auto start = std::chrono::steady_clock::now();
  // Default sources replace the prepared list here. The result depends on the machine, so it is
  // printed but not recorded as a figure.
  const auto rows = device::scan_devices_blocking(std::nullopt, device::ScanSources{});
  std::printf("serial scan of this machine's ports: %7.1f ms, %zu row(s)\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), rows.size());
  return 0;
}
