#pragma once
// One line of an agent's session file applied to what is known of that session. Each agent has its own
// record shapes; lines of kinds a reader does not know change nothing.
#include <simdjson.h>

#include <optional>
#include <string_view>

#include "monitor_program/agent_session.h"

namespace lv::monitor_program {

enum class LineOutcome { used, unknown, malformed };

LineOutcome read_codex_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session);
LineOutcome read_claude_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session);
LineOutcome read_qwen_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session);

// The head of a line too long to hold, read for its kind and time: what a turn's state needs of it. Malformed
// when the head shows no record kind the reader knows.
LineOutcome read_codex_head(std::string_view head, SessionRecord& session);
LineOutcome read_claude_head(std::string_view head, SessionRecord& session);
LineOutcome read_qwen_head(std::string_view head, SessionRecord& session);

// Codex's session index line: the thread id and its current name, or empty texts.
struct ThreadName {
  std::string id;
  std::string name;
};
ThreadName read_codex_index_line(simdjson::dom::parser& parser, std::string_view line);

// The time stamp of a Codex `response_item` line that holds no tool call, read from the line's first bytes
// when they are in the layout Codex writes (time stamp, type, then the payload's type, nothing escaped);
// none when the line needs a full parse. Such lines are most of a session's bytes and teach only their time.
std::optional<std::string_view> passing_response_item(std::string_view line);

// Whether a line's first bytes show a record that holds neither tokens nor a task's state, so a reader can
// pass it by unparsed whatever its length (Claude's file snapshots grow to hundreds of megabytes).
bool is_bulk_record(std::string_view head);

}  // namespace lv::monitor_program
