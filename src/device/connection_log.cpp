#include "device/connection_log.h"

#include "core/log_file.h"

namespace lv::device {

std::filesystem::path connection_log_path() { return folder_from_env("APPDATA") / "LumivorneStudio" / "connection.log"; }

void log_connection_event(std::string_view message) { append_log_line(connection_log_path(), message); }

}  // namespace lv::device
