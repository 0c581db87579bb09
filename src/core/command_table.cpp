/*
 * Builds the fixed list of commands and lets subsystems put their bodies into it. The constructor
 * turns each row into a command whose placeholder body answers with an error; the setters then
 * replace bodies by name, and callers look commands up with find. The setters throw on an unknown
 * name or the wrong kind, while find answers null for a name it does not know. Commands are not
 * added or removed after construction.
 */
#include "core/command_table.h"

#include <fmt/format.h>

#include <stdexcept>

namespace lv {
namespace {

using enum ArgType;
constexpr CommandKind S = CommandKind::Sync;
constexpr CommandKind A = CommandKind::Async;

// The declared part of a command, before it has a body.
struct Row {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgSpec> args;
};

// The order here is the order all() shows. The names are string literals, so views of them stay
// valid after the rows are gone.
std::vector<Row> rows() {
  // Shared by the install and uninstall rows of the same observer, so that both take the same
  // argument.
  const ArgSpec cli_path{"cliPath", Text, true};
  return {
      {"transport_send_data", A, {}},  // raw body: 8-byte id then the bytes
      {"transport_close", A, {{"connectionId", U64, true}}},
      {"gatt_list_devices", A, {}},
      {"gatt_connect", A, {{"id", Text}}},
      {"serial_list_devices", A, {}},
      {"serial_last_port", A, {}},
      {"serial_connect", A, {{"id", Text}}},
      {"find_uf2_drive", S, {}},
      {"write_uf2_to_drive", S, {{"drive", Text}, {"data", ByteArray}, {"sha256", Text}}},
      {"fetch_app_manifest", A, {}},
      {"fetch_firmware_manifest", A, {}},
      {"fetch_layer_preset_index", A, {}},
      {"fetch_layer_preset", A, {{"file", Text}}},
      {"download_firmware_asset", A, {{"name", Text}, {"sha256", Text}}},
      {"monitor_install", A, {}},
      {"monitor_status", A, {}},
      {"monitor_start", A, {}},
      {"monitor_stop", A, {}},
      {"monitor_set_mode", A, {{"mode", Text}}},
      {"monitor_push_mapping", A, {{"mapping", TextMap}}},
      {"monitor_export_diagnostics", A, {}},
      {"monitor_check_integrity", A, {}},
      {"monitor_uninstall", A, {}},
      {"deepseek_observer_status", A, {}},
      {"deepseek_observer_install", A, {cli_path}},
      {"deepseek_observer_uninstall", A, {cli_path}},
      {"deepseek_observer_create_shortcut", A, {}},
      {"deepseek_observer_launch_monitored", A, {}},
      {"deepseek_observer_remove_shortcut", A, {}},
      {"trae_observer_status", A, {}},
      {"trae_observer_start", A, {{"exePath", Text, true}}},
      {"trae_observer_uninstall", A, {}},
      {"trae_observer_create_shortcut", A, {}},
      {"trae_observer_remove_shortcut", A, {}},
      {"client_download_installer", A, {{"platform", Text}, {"filename", Text}, {"sha256", Text}}},
      {"cli_status", A, {}},
      {"cli_install", A, {{"harness", Text}}},
      {"cli_open_terminal", S, {{"harness", Text}}},
      {"serial_driver_issue", S, {}},
      {"serial_repair_needed", S, {}},
      {"install_usbser_driver", S, {}},
      {"serial_repair_ghosts", A, {}},
      {"floating_is_open", A, {}},
      {"floating_toggle", A, {{"open", Bool}, {"config", Object}}},
      {"floating_set_config", A, {{"config", Object}}},
      {"floating_reset_position", A, {}},
      {"floating_get_config", A, {}},
      {"floating_get_position", A, {}},
      {"floating_move", A, {{"x", F64}, {"y", F64}}},
      {"floating_set_size", A, {{"width", F64}, {"height", F64}}},
      {"floating_transparency_supported", S, {}},
      {"floating_get_environment", S, {}},
      {"floating_apply_frame", S, {{"frame", Object}}},
      {"floating_save_placement", S, {{"placement", Object}}},
      {"floating_update_detail", A, {{"detail", Object, true}}},
      {"floating_get_detail", S, {}},
      {"floating_detail_action", S, {{"action", Text}, {"revision", U64, true}}},
      {"main_window_show", A, {}},
      {"main_window_toggle", A, {}},
      {"main_window_visible", A, {}},
      {"activate_slot", A, {{"slot", U8}}},
  };
}

Answer not_available(std::string_view name) {
  return Answer::error(fmt::format("{}: not available in this build", name));
}

}  // namespace

CommandTable::CommandTable() {
  for (auto& row : rows()) {
    Command c{row.name, row.kind, std::move(row.args), {}, {}, {}};
    // Captured by value in the placeholder bodies, since `row` does not outlive the constructor.
    // The asynchronous one reads the name from its closure when it is awaited, so the stored body
    // must still exist then.
    const std::string_view name = row.name;
    if (row.kind == CommandKind::Sync)
      c.sync_body = [name](CommandCall&) { return not_available(name); };
    else
      c.async_body = [name](CommandCall&) -> asio::awaitable<Answer> { co_return not_available(name); };
    commands_.push_back(std::move(c));
  }
}

// Used for installing bodies only: a name missing from the table is a programming error there, so
// it throws rather than answering null.
Command& CommandTable::at(std::string_view name) {
  for (auto& c : commands_)
    if (c.name == name) return c;
  throw std::logic_error(fmt::format("no command {}", name));
}

void CommandTable::set_sync(std::string_view name, SyncBody body) {
  Command& c = at(name);
  if (c.kind != CommandKind::Sync) throw std::logic_error(fmt::format("{} is asynchronous", name));
  c.sync_body = std::move(body);
}

// Deferred bodies belong to Sync commands, as they too start on the main thread. The command's
// sync_body stays in place beside the new one.
void CommandTable::set_deferred(std::string_view name, DeferredBody body) {
  Command& c = at(name);
  if (c.kind != CommandKind::Sync) throw std::logic_error(fmt::format("{} is asynchronous", name));
  c.deferred_body = std::move(body);
}

void CommandTable::set_async(std::string_view name, AsyncBody body, QuickBody quick) {
  Command& c = at(name);
  if (c.kind != CommandKind::Async) throw std::logic_error(fmt::format("{} is synchronous", name));
  c.async_body = std::move(body);
  // Assigned even when the caller gave none, so installing an asynchronous body again without a
  // quick one removes the earlier quick body.
  c.quick_body = std::move(quick);
}

// The pointer leads into the table's own vector, which does not grow after construction, so it
// stays valid as long as the table does. Bodies installed later show through it.
const Command* CommandTable::find(std::string_view name) const {
  // Turns away impossible names before the scan. The bounds are the lengths of the shortest and
  // longest names in rows(): "cli_status" has 10 characters, "deepseek_observer_launch_monitored"
  // has 34. A new name outside this range needs wider bounds; otherwise the setters would accept
  // it but this lookup would answer null.
  if (name.size() < 10 || name.size() > 34) return nullptr;
  for (const auto& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace lv
