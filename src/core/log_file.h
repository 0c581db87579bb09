#pragma once
// Plain-text logs: one line per event, the Unix time in seconds in square brackets first.
#include <filesystem>
#include <string_view>

namespace lv {

long long unix_seconds();

// Appends "[seconds] text" and a newline, creating the folder; a log that cannot be written is skipped.
void append_log_line(const std::filesystem::path& file, std::string_view text);

// The folder an environment variable names, or the current folder when it is unset or not UTF-8.
std::filesystem::path folder_from_env(const char* name);

}  // namespace lv
