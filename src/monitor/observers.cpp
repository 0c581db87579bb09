/*
 * Registers the observer commands so that each one has an answer on this platform. Status commands
 * go through the blocking pool and return a default-built record as JSON, while the others resolve
 * to a fixed refusal text that names the missing feature. Because no observer is reachable here,
 * the handlers keep no state beyond a reference to the runtime or a view of their text.
 */
#include "monitor/observers.h"

#include <string_view>

namespace lv::monitor {
namespace {

constexpr std::string_view kTraeOnly = "当前仅支持 Windows TRAE 观察器";
constexpr std::string_view kShortcutOnly = "当前仅支持 Windows 桌面快捷方式";
constexpr std::string_view kDeepSeekInstallOnly = "当前仅支持 Windows DeepSeek 桌面版观察器安装";
constexpr std::string_view kDeepSeekUninstallOnly = "当前仅支持 Windows DeepSeek 桌面版观察器卸载";
constexpr std::string_view kDeepSeekShortcutOnly = "当前仅支持 Windows DeepSeek 桌面快捷方式";
constexpr std::string_view kDeepSeekLaunchOnly = "当前仅支持 Windows DeepSeek 桌面监控版";

ordered_json optional_text(const std::optional<std::string>& text) {
  // An absent text becomes null, so its key stays in the answer and readers need not test for it.
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// A status never fails: should the blocking task itself fail, the answer is the record of an absent observer.
template <class Status>
asio::awaitable<Answer> status_command(Runtime& runtime, Status (*current)()) {
  try {
    // The function runs on the blocking pool, and the JSON is built after the coroutine resumes. A
    // throw from either step lands in the handler below.
    co_return Answer::success(to_json(co_await runtime.run_blocking(current)));
  } catch (const std::exception&) {
    co_return Answer::success(to_json(Status{}));
  }
}

// The argument was already checked by the dispatcher; nothing is touched.
asio::awaitable<Answer> refuse(std::string_view text) { co_return Answer::error(std::string(text)); }

AsyncBody refusing(std::string_view text) {
  // Captured as a view, not a copy: the text passed in must outlive the stored handler, which
  // holds for the constants above.
  return [text](CommandCall&) { return refuse(text); };
}

}  // namespace

// Every field keeps its default: all flags false and no path.
TraeObserverStatus current_trae_status() { return {}; }
DeepSeekObserverStatus current_deepseek_status() { return {}; }

// The JSON keys are camelCase, unlike the fields: shortcut_installed becomes "shortcutInstalled".
ordered_json to_json(const TraeObserverStatus& s) {
  ordered_json j;
  j["supported"] = s.supported;
  j["installed"] = s.installed;
  j["active"] = s.active;
  j["shortcutInstalled"] = s.shortcut_installed;
  j["exePath"] = optional_text(s.exe_path);
  return j;
}

ordered_json to_json(const DeepSeekObserverStatus& s) {
  ordered_json j;
  j["supported"] = s.supported;
  j["installed"] = s.installed;
  j["needsUpdate"] = s.needs_update;
  j["navigationShortcutInstalled"] = s.navigation_shortcut_installed;
  j["navigationActive"] = s.navigation_active;
  j["cliPath"] = optional_text(s.cli_path);
  return j;
}

// The status handlers hold the runtime by reference, so it must outlive every call made through
// the table.
void install_observer_commands(CommandTable& table, Runtime& runtime) {
  table.set_async("trae_observer_status",
                  [&runtime](CommandCall&) { return status_command(runtime, &current_trae_status); });
  table.set_async("trae_observer_start", refusing(kTraeOnly));
  table.set_async("trae_observer_uninstall", refusing(kTraeOnly));
  // Creating and removing a shortcut answer with the same text.
  table.set_async("trae_observer_create_shortcut", refusing(kShortcutOnly));
  table.set_async("trae_observer_remove_shortcut", refusing(kShortcutOnly));
  table.set_async("deepseek_observer_status",
                  [&runtime](CommandCall&) { return status_command(runtime, &current_deepseek_status); });
  table.set_async("deepseek_observer_install", refusing(kDeepSeekInstallOnly));
  table.set_async("deepseek_observer_uninstall", refusing(kDeepSeekUninstallOnly));
  table.set_async("deepseek_observer_create_shortcut", refusing(kDeepSeekShortcutOnly));
  table.set_async("deepseek_observer_launch_monitored", refusing(kDeepSeekLaunchOnly));
  table.set_async("deepseek_observer_remove_shortcut", refusing(kDeepSeekShortcutOnly));
}

}  // namespace lv::monitor
