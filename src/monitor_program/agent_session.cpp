#include "monitor_program/agent_session.h"

namespace lv::monitor_program {

std::string SessionRecord::title() const {
  if (!named_title.empty()) return named_title;
  if (!summary_title.empty()) return summary_title;
  return first_prompt;
}

void SessionRecord::set_turn(TaskState state) {
  if (turn != state) seen = false;
  turn = state;
}

void SessionRecord::add_tokens(std::string_view day, DayTokens add) {
  if (add.total <= 0 || day.empty()) return;
  monitor_program::add_tokens(tokens[std::string(day)], add);
}

void SessionRecord::count_response(std::string_view key, std::string_view day, DayTokens add, std::string_view request,
                                   bool replay) {
  if (day.empty()) return;
  if (!responses) responses = std::make_shared<ResponseLedger>();
  add_tokens(day, responses->count(text_key(key), request.empty() ? 0 : text_key(request), add, file_number, replay));
}

}  // namespace lv::monitor_program
