#include "monitor/agent_controls.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "core/atomic_write.h"
#include "core/file_write.h"
#include "core/utf8_check.h"
#include "monitor/harness_mapping.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_service.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;

// In the order the refusal lists them.
constexpr std::array<std::string_view, 8> kModes = {"auto",  "codex",    "workbuddy", "claude",
                                                    "zcode", "deepseek", "trae",      "off"};
constexpr std::uint8_t kHighestSlot = 3;

std::string normalised_mode(std::string_view mode) {
  std::string m(trim_unicode_white_space(mode));
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return m;
}

Check create_monitor_dir() {
  std::error_code ec;
  fs::create_directories(monitor_dir(), ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

StatusOrError monitor_set_mode(std::string_view mode, const LifecycleEnvironment& env) {
  if (auto e = require_home()) return {e, {}};  // the mode may start or stop programs from the folder
  const std::string m = normalised_mode(mode);
  if (std::find(kModes.begin(), kModes.end(), m) == kModes.end())
    return {fmt::format("非法的监控模式，仅支持 {}", fmt::join(kModes, " / ")), {}};
  if (auto e = create_monitor_dir()) return {e, {}};
  if (auto e = write_file(monitor_dir() / kModeFile, m, WriteMode::Truncate)) return {e, {}};
  log_install("INFO", fmt::format("mode set to {}", m));
  if (m != "off") {
    if (!(env.service.running() && local_monitor_current())) {
      if (auto e = report_progress(env, kProgressChecking)) return {e, {}};
      if (auto e = ensure_installed_and_start(env)) return {e, {}};
    }
  } else if (env.service.running()) {
    if (auto e = monitor_stop_blocking(env.service, env.timings)) return {e, {}};
  }
  return {std::nullopt, env.service.status()};
}

Check monitor_push_mapping(const std::map<std::string, std::string>& mapping) {
  std::string error;
  const auto bytes = serialize_harness_mapping(mapping, error);
  if (!bytes) return error;
  return atomic_write(monitor_dir() / kMapFile, *bytes);
}

Check activate_slot(std::uint8_t slot) {
  if (slot > kHighestSlot) return std::string("slot out of range");
  create_monitor_dir();  // a folder that cannot be made shows in the open below
  return write_file(monitor_dir() / kCommandFile, fmt::format("K:{}\n", slot + 1), WriteMode::Append);
}

}  // namespace lv::monitor
