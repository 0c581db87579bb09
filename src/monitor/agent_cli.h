#pragma once
// What the agent tool commands do: report each tool, install a missing one through npm, open a
// terminal that starts one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_args.h"
#include "core/result.h"
#include "monitor/agent_tools.h"

namespace lv::monitor {

inline constexpr std::string_view kNoNpmNote = "未检测到 Node.js/npm：点安装会自动下载官方便携版 Node";

struct CliStatus {
  std::string id;
  bool installed = false;
  std::optional<std::string> path;
  bool npm_ready = false;
  std::string note;
};

nlohmann::ordered_json to_json(const CliStatus& s);

// One row per tool, in table order.
std::vector<CliStatus> cli_status_blocking(const CliEnvironment& env);

// The success text, or the error text.
Result<std::string> cli_install_blocking(const CliEnvironment& env, std::string_view harness);

// Starts "x-terminal-emulator -e <executable>" for the row, without waiting for it, with PATH set to the
// folders the lookup searched, so a tool installed into one of them (and its Node.js) is found.
Result<void> cli_open_terminal(const CliEnvironment& env, std::string_view harness);

}  // namespace lv::monitor
