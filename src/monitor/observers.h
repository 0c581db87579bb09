#pragma once
// The Trae and DeepSeek desktop observers. They exist only on Windows: here the status commands report an
// observer that is neither supported nor installed, and every other observer command refuses at once.
#include <optional>
#include <string>

#include "core/answer.h"
#include "core/command_table.h"
#include "core/runtime.h"

namespace lv::monitor {

struct TraeObserverStatus {
  bool supported = false;
  bool installed = false;
  bool active = false;
  bool shortcut_installed = false;
  std::optional<std::string> exe_path;
};

struct DeepSeekObserverStatus {
  bool supported = false;
  bool installed = false;
  bool needs_update = false;
  bool navigation_shortcut_installed = false;
  bool navigation_active = false;
  std::optional<std::string> cli_path;
};

TraeObserverStatus current_trae_status();
DeepSeekObserverStatus current_deepseek_status();

ordered_json to_json(const TraeObserverStatus& s);
ordered_json to_json(const DeepSeekObserverStatus& s);

void install_observer_commands(CommandTable& table, Runtime& runtime);

}  // namespace lv::monitor
