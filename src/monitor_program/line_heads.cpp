// Lines too long to hold (a prompt with a pasted image runs to megabytes) are read by their first bytes: the
// agents write a record's kind and, mostly, its time before its content.
#include <string>

#include "monitor_program/line_readers.h"

namespace lv::monitor_program {
namespace {

// The plain text of the first `"key":"…"` at or after `from` in a head, and where it ended; empty when the
// head holds none (or only its start).
std::string_view head_text(std::string_view head, std::string_view key, std::size_t& from) {
  const std::string pattern = std::string("\"").append(key).append("\":\"");
  const auto at = head.find(pattern, from);
  if (at == std::string_view::npos) return {};
  const auto start = at + pattern.size();
  const auto end = head.find_first_of("\"\\", start);
  if (end == std::string_view::npos || head[end] != '"') return {};
  from = end;
  return head.substr(start, end - start);
}

std::string_view head_text(std::string_view head, std::string_view key) {
  std::size_t from = 0;
  return head_text(head, key, from);
}

void note_time(std::string_view head, SessionRecord& session) {
  if (auto time = head_text(head, "timestamp"); !time.empty()) session.updated = time;
}

}  // namespace

LineOutcome read_codex_head(std::string_view head, SessionRecord& session) {
  std::size_t at = 0;
  const std::string_view type = head_text(head, "type", at);
  if (type.empty()) return LineOutcome::malformed;
  if (type != "event_msg" && type != "response_item" && type != "turn_context" && type != "session_meta")
    return LineOutcome::unknown;
  note_time(head, session);
  if (type == "event_msg") {
    const auto payload = head.find("\"payload\":", at);
    std::size_t inner = payload == std::string_view::npos ? head.size() : payload;
    const std::string_view event = head_text(head, "type", inner);
    // A prompt: the turn runs until its answer (older builds wrote no task events).
    if (event == "user_message" && !session.task_events) session.set_turn(TaskState::running);
  }
  return LineOutcome::used;
}

LineOutcome read_claude_head(std::string_view head, SessionRecord& session) {
  const std::string_view type = head_text(head, "type");
  if (type.empty()) return LineOutcome::malformed;
  if (type != "user" && type != "assistant" && type != "system" && type != "progress" && type != "attachment")
    return LineOutcome::unknown;
  note_time(head, session);
  // A user line this long is a prompt or a tool's result: either way the turn runs until the answer.
  if (type == "user") session.set_turn(TaskState::running);
  return LineOutcome::used;
}

LineOutcome read_qwen_head(std::string_view head, SessionRecord& session) {
  const std::string_view type = head_text(head, "type");
  if (type.empty()) return LineOutcome::malformed;
  if (type != "user" && type != "assistant" && type != "tool_result" && type != "system") return LineOutcome::unknown;
  note_time(head, session);
  if (type == "user" || type == "tool_result") session.set_turn(TaskState::running);
  return LineOutcome::used;
}

}  // namespace lv::monitor_program
