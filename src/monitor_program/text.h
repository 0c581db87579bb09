#pragma once
// Small text and time helpers the readers share.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lv::monitor_program {

// At most `max_chars` code points of `text`, never cutting one in half; the first line only.
std::string short_text(std::string_view text, std::size_t max_chars);

// `text` with control characters (and a lone backslash) written as escapes, so one log line stays one line.
std::string escape_controls(std::string_view text);

// Seconds since the epoch of an ISO 8601 time ("2026-05-01T10:00:05.123Z", "…+08:00"); none when it is not one.
std::optional<std::time_t> parse_iso_time(std::string_view text);

// The local day ("2026-05-01") of a moment.
std::string local_day(std::time_t when);

// A moment as ISO 8601 in UTC with a "Z".
std::string iso_utc(std::time_t when);

// A moment as the user reads it: local time, "2026-12-18 08:51:57".
std::string local_time_text(std::time_t when);

// Days before this one or after tomorrow are no agent's work: a clock or a file gone wrong.
inline constexpr std::string_view kFirstCountedDay = "2020-01-01";
bool countable_day(std::string_view day, std::time_t now);

// The local day an agent's record belongs to: its time stamp's, else today's; empty when not countable.
std::string record_day(std::string_view timestamp);

}  // namespace lv::monitor_program
