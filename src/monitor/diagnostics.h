#pragma once
// The diagnostics archive: the monitor's logs and tallies and the application's control files packed
// into one zip inside the monitor folder, with a short description of the system.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::monitor {

inline constexpr std::string_view kDiagnosticsFolder = "diagnostics";

// "PRETTY_NAME: …" from os-release and "uname: <system> <release> <machine>", each line only when known.
std::string linux_system_description(const std::filesystem::path& os_release = "/etc/os-release");

// Builds the archive and answers its path (invalid UTF-8 replaced), or the error text.
// Blocks: callers run it on the blocking pool.
Result<std::string> monitor_export_diagnostics_blocking();
// The same with `secs`, the Unix time that names the staging folder and the archive, given.
Result<std::string> export_diagnostics_at(long long secs);

}  // namespace lv::monitor
