#pragma once
// The monitor's two logs are its standard output and error, which the start script sends to
// monitor.log and monitor.err.log. Each line is escaped, and a log that grew past its bound starts over.
#include <string_view>

namespace lv::monitor_program {

inline constexpr long long kLogLimit = 1 << 20;

void log_info(std::string_view text);
void log_error(std::string_view text);

// Writes one escaped, time-stamped line to `fd`, first emptying a regular file that reached `limit` bytes.
void write_log_line(int fd, std::string_view text, long long limit = kLogLimit);

}  // namespace lv::monitor_program
