/*
 * Finds the log's path anew for each message and appends to it. A set APPDATA wins over the state
 * folder on any platform; with neither, the message is dropped.
 */
#include "device/connection_log.h"

#include "core/log_file.h"
#include "core/user_folders.h"

namespace lv::device {

std::optional<std::filesystem::path> connection_log_path() {
  if (auto app_data = folder_from_env("APPDATA")) return *app_data / "LumivorneStudio" / "connection.log";
  if (auto state = state_folder()) return *state / "com.lumivorne.studio" / "connection.log";
  return std::nullopt;
}

void log_connection_event(std::string_view message) {
  if (auto path = connection_log_path()) append_log_line(*path, message);
}

}  // namespace lv::device
