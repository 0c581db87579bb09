#include "monitor_program/agent_session.h"

#include <algorithm>

namespace lv::monitor_program {
namespace {

constexpr std::size_t kRecentResponses = 32;

}  // namespace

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
  if (add.total <= 0) return;
  auto& slot = tokens[std::string(day)];
  slot.total += add.total;
  slot.fresh += std::clamp(add.fresh, 0LL, add.total);
}

void SessionRecord::count_response(std::string_view key, std::string_view day, DayTokens add) {
  for (auto& r : recent) {
    if (r.key != key) continue;
    if (add.total > r.tokens.total) {
      add_tokens(day, {add.total - r.tokens.total, add.fresh - r.tokens.fresh});
      r.tokens = add;
    }
    return;
  }
  add_tokens(day, add);
  recent.push_back({std::string(key), add});
  if (recent.size() > kRecentResponses) recent.pop_front();
}

bool SessionRecord::counted(std::string_view key) const {
  return std::any_of(recent.begin(), recent.end(), [&](const CountedResponse& r) { return r.key.starts_with(key); });
}

}  // namespace lv::monitor_program
