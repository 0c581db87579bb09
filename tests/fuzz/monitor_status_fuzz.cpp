// The monitor's status as read from its folder: whatever bytes version.txt and harness_mode.txt hold,
// the status answers a known mode and a version text that the command's JSON answer can carry.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/monitor_dir.h"
#include "monitor/monitor_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<std::string_view, 8> modes = {"off",   "auto",   "trae",     "codex",
                                                            "zcode", "claude", "deepseek", "workbuddy"};
  const std::string text(reinterpret_cast<const char*>(data), size);
  lv::monitor::MonitorStatus status;
  status.version = lv::monitor::text_if_utf8(text);
  status.mode = lv::monitor::mode_from_text(text);
  if (!status.version.empty() && status.version != text) std::abort();
  if (std::find(modes.begin(), modes.end(), status.mode) == modes.end()) std::abort();
  (void)lv::monitor::to_json(status).dump();  // throws, and so fails, on text JSON cannot carry
  return 0;
}
