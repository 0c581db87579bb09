/*
 * Keeps one session's title, turn state and tokens per day. count_response passes each response to
 * the shared ledger and books only the gain it returns, through add_tokens, on the day the ledger
 * names. Days travel as numbers there, with 0 for none.
 */
#include "monitor_program/agent_session.h"

#include <cstdio>

namespace lv::monitor_program {

std::string SessionRecord::title() const {
  if (!named_title.empty()) return named_title;
  if (!summary_title.empty()) return summary_title;
  return first_prompt;
}

// Only a change of state clears the seen mark, so reporting the same finished turn again keeps it.
void SessionRecord::set_turn(TaskState state) {
  if (turn != state) seen = false;
  turn = state;
}

void SessionRecord::add_tokens(std::string_view day, DayTokens add) {
  if (add.total <= 0 || day.empty()) return;
  monitor_program::add_tokens(tokens[std::string(day)], add);
}

namespace {

// "2026-05-01" as 20260501, and back: a day kept in a few bytes.
std::uint32_t day_code(std::string_view day) {
  std::uint32_t code = 0;
  for (char c : day)
    if (c >= '0' && c <= '9') code = code * 10 + static_cast<std::uint32_t>(c - '0');
  // Anything but ten characters gives 0, which count_response takes as no day.
  return day.size() == 10 ? code : 0;
}

std::string day_text(std::uint32_t code) {
  char text[16];
  // 20260501 splits into 2026, 5 and 1, padded back to "2026-05-01".
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u", code / 10000, code / 100 % 100, code % 100);
  return text;
}

}  // namespace

void SessionRecord::count_response(std::string_view key, std::string_view day, DayTokens add, std::string_view request,
                                   bool replay) {
  if (day.empty()) return;
  if (!responses) responses = std::make_shared<ResponseLedger>();
  const auto gain =
      responses->count(text_key(key), request.empty() ? 0 : text_key(request), add, file_number, day_code(day), replay);
  // A response whose lines straddle midnight counts on the day its first line was written.
  if (gain.day == 0 || gain.day == day_code(day))
    add_tokens(day, gain.tokens);
  else
    add_tokens(day_text(gain.day), gain.tokens);
}

}  // namespace lv::monitor_program
