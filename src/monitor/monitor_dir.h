#pragma once
// The per-user monitor folder and the package files the monitor program is made of.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lv::monitor {

inline constexpr std::string_view kVersionTag = "builtin-1.1.5";
inline constexpr std::string_view kVersionFile = "version.txt";
inline constexpr std::string_view kExecutableFile = "lumivorne-monitor";
inline constexpr std::string_view kStartScript = "install_launchagent.sh";
inline constexpr std::string_view kStopScript = "uninstall_launchagent.sh";
inline constexpr std::string_view kModeFile = "harness_mode.txt";
inline constexpr std::string_view kMapFile = "harness_map.json";
inline constexpr std::string_view kCommandFile = "ble_commands.txt";
inline constexpr std::string_view kInstallLog = "install.log";

// In the order every "missing" list uses.
inline constexpr std::array<std::string_view, 4> kPackageFiles = {kVersionFile, kExecutableFile, kStartScript,
                                                                  kStopScript};

// "$HOME/LumivorneStudio/monitor", computed afresh on every call. Throws std::runtime_error with
// kNoHomeText when HOME names no absolute folder: a command answers that text, never the working folder.
std::filesystem::path monitor_dir();

// Creates the monitor folder (and "LumivorneStudio" above it) for this user alone, and closes one an older
// version left open to others: the task titles and tallies in it are the user's prompts and work.
Result<void> make_monitor_dir();

// Appends "[<unix seconds>] [<level>] <message>" to install.log; never fails.
void log_install(std::string_view level, std::string_view message);

// Names of the package files that cannot be found, in package order.
std::vector<std::string> package_missing_files();

// The installed package is complete and its version tag (trimmed) is this build's.
bool local_monitor_current();

// Replaces a file atomically (core's atomic_write); "invalid monitor file path" when `path` has no
// parent folder, else the error text on failure.
Result<void> write_monitor_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file as text; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// The bytes as they are when they are UTF-8, else the empty text.
std::string text_if_utf8(std::string bytes);

std::string trim(std::string_view s);

// Something stat reaches at the path (a link is followed): a file that exists but cannot be read counts.
bool has_metadata(const std::filesystem::path& path);

}  // namespace lv::monitor
