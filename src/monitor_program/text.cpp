/*
 * Cuts and escapes text for display and logs, and turns time stamps into seconds and day texts.
 * `record_day` joins the time helpers: it parses a stamp, takes its local day and lets
 * `countable_day` judge it. Day texts have a fixed width with leading zeros, so comparing them as
 * strings compares the dates. The one state kept between calls is `countable_day`'s cache, which
 * each thread has for itself.
 */
#include "monitor_program/text.h"

#include <fmt/format.h>

#include <charconv>

namespace lv::monitor_program {
namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx, so counting the others
// counts code points.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// All `count` characters must be used up: "5-" stops at the dash and fails.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  const char* first = text.data() + at;
  return std::from_chars(first, first + count, out).ptr == first + count;
}

// Days from 1970-01-01 to a civil date; out-of-range days and months carry over as timegm's do.
long long days_from_civil(long long year, long long month, long long day) {
  // Years are counted from March, which puts the leap day last and lets one formula give the
  // month's start. For 1970-01-01 the year becomes 1969: era 4, year of era 369, day of year 306,
  // day of era 135080; 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  // Division truncates toward zero; the 399 makes years below zero round down to their era.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void put_digits(char* out, int value, int count) {
  for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string short_text(std::string_view text, std::size_t max_chars) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  // One pass up to the cut: the texts are often long, and only their start is kept.
  std::size_t chars = 0, at = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r' || c == '\n') break;
    if (!is_continuation(static_cast<unsigned char>(c))) {
      // The cut falls only before a character's first byte: with a limit of 1, "éa" keeps both
      // bytes of the é and stops at the a.
      if (chars == max_chars) break;
      ++chars;
    }
  }
  std::string out(text.substr(0, at));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Doubled, so that a backslash already in the text cannot be mistaken for an escape made here.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::time_t> parse_iso_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length is tested before the single characters are indexed, so a short text fails without a
  // read past its end.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
    return std::nullopt;
  // A leap second's 60 is let through and runs into the next minute; a day its month lacks carries
  // over, 2026-02-31 becoming 3 March.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  long offset = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh = 0, om = 0;
    if (!digits(text, at + 1, 2, oh)) return std::nullopt;
    std::size_t m = at + 3;
    if (m < text.size() && text[m] == ':') ++m;
    if (!digits(text, m, 2, om)) return std::nullopt;
    // Local time runs ahead of UTC by a positive offset, so it is subtracted at the end: 10:00 at
    // +08:00 loses 28800 seconds and is 02:00 UTC. Without a zone the time is taken as UTC.
    offset = (oh * 3600L + om * 60L) * (text[at] == '-' ? -1 : 1);
  } else if (at < text.size() && text[at] != 'Z') {
    return std::nullopt;
  }
  const long long days = days_from_civil(year, month, day);
  return static_cast<std::time_t>(days * 86400 + hour * 3600LL + minute * 60LL + second) - offset;
}

std::string local_day(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  const int year = tm.tm_year + 1900;
  // Read for every counted line: formatted by hand, fmt's parsing of the pattern costs more than the rest.
  if (year < 0 || year > 9999) return fmt::format("{:04}-{:02}-{:02}", year, tm.tm_mon + 1, tm.tm_mday);
  // Filled with dashes first; the digits then leave those at places 4 and 7 standing.
  std::string out(10, '-');
  put_digits(out.data(), year, 4);
  put_digits(out.data() + 5, tm.tm_mon + 1, 2);
  put_digits(out.data() + 8, tm.tm_mday, 2);
  return out;
}

std::string iso_utc(std::time_t when) {
  std::tm tm{};
  ::gmtime_r(&when, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::string local_time_text(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

bool countable_day(std::string_view day, std::time_t now) {
  // Tomorrow's day text, worked out once a second: asked for every counted line.
  thread_local std::time_t known_at = -1;
  thread_local std::string tomorrow;
  if (now != known_at) {
    tomorrow = local_day(now + 86400);
    known_at = now;
  }
  // The length test comes first because string order is date order only for texts of the same
  // shape.
  return day.size() == 10 && day >= kFirstCountedDay && day <= tomorrow;
}

std::string record_day(std::string_view timestamp) {
  const auto when = parse_iso_time(timestamp);
  const std::time_t now = std::time(nullptr);
  // Today stands in for an unreadable stamp only; a readable one outside the window gives an empty
  // day.
  std::string day = local_day(when ? *when : now);
  return countable_day(day, now) ? day : std::string();
}

}  // namespace lv::monitor_program
