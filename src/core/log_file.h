#pragma once
// Plain-text logs: one line per event, the Unix time in seconds in square brackets first.
#include <filesystem>
#include <string_view>

namespace lv {

long long unix_seconds();

// Appends "[seconds] text" and a newline, creating the folder. The file is opened without following
// a link and without waiting, and only the user's own regular file is written; a log that cannot be
// written is skipped.
void append_log_line(const std::filesystem::path& file, std::string_view text);

}  // namespace lv
