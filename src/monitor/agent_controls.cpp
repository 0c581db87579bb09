/*
 * Steers the monitor program by writing small files into its folder. Setting a mode also starts or
 * stops the program to match, while the map and slot calls only write. Each input is checked or
 * serialised before its file is touched, so a refused request leaves the old content in place.
 */
#include "monitor/agent_controls.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "core/file_write.h"
#include "core/utf8_check.h"
#include "monitor/harness_mapping.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_service.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;

// In the order the refusal lists them.
constexpr std::array<std::string_view, 8> kSettableModes = {"auto",  "codex",    "workbuddy", "claude",
                                                            "zcode", "deepseek", "trae",      "off"};
constexpr std::uint8_t kHighestSlot = 3;

// Makes " Codex " and "codex" the same word. The unsigned char parameter matters because tolower
// is undefined for negative values.
std::string normalised_mode(std::string_view mode) {
  std::string m(trim_unicode_white_space(mode));
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return m;
}

}  // namespace

StatusOrError monitor_set_mode(std::string_view mode, const LifecycleEnvironment& env) {
  using R = StatusOrError;
  // The mode may start or stop programs from the folder.
  if (auto e = require_home(); !e.ok()) return failure_of<MonitorStatus>(e);
  const std::string m = normalised_mode(mode);
  if (std::find(kSettableModes.begin(), kSettableModes.end(), m) == kSettableModes.end())
    return R::failure(fmt::format("非法的监控模式，仅支持 {}", fmt::join(kSettableModes, " / ")));
  if (auto e = make_monitor_dir(); !e.ok()) return failure_of<MonitorStatus>(e);
  // The mode is stored before any start or stop, so it stays recorded even if that later step
  // fails.
  if (auto e = write_file(monitor_dir() / kModeFile, m, WriteMode::Truncate); !e.ok())
    return failure_of<MonitorStatus>(e);
  log_install("INFO", fmt::format("mode set to {}", m));
  if (m != "off") {
    // A running monitor is left alone only if its local copy is current; otherwise the install and
    // start sequence runs. Choosing "off" with nothing running needs no action.
    if (!(env.service.running() && local_monitor_current())) {
      if (auto e = report_progress(env, kProgressChecking); !e.ok()) return failure_of<MonitorStatus>(e);
      if (auto e = ensure_installed_and_start(env); !e.ok()) return failure_of<MonitorStatus>(e);
    }
  } else if (env.service.running()) {
    if (auto e = monitor_stop_blocking(env.service, env.timings); !e.ok()) return failure_of<MonitorStatus>(e);
  }
  return R::success(env.service.status());
}

Check monitor_push_mapping(const std::map<std::string, std::string>& mapping) {
  const auto bytes = serialize_harness_mapping(mapping);
  if (!bytes.ok()) return failure_of<void>(bytes);
  return write_monitor_file(monitor_dir() / kMapFile, bytes.value());
}

// Slots count from 0 here but from 1 in the file: slot 0 writes "K:1" and slot 3 writes "K:4".
// Appending keeps earlier commands, and the newline ends each one.
Check activate_slot(std::uint8_t slot) {
  if (slot > kHighestSlot) return Check::failure("slot out of range");
  (void)make_monitor_dir();  // a folder that cannot be made shows in the open below
  return write_file(monitor_dir() / kCommandFile, fmt::format("K:{}\n", slot + 1), WriteMode::Append);
}

}  // namespace lv::monitor
