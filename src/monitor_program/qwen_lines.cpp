/*
 * Turns one JSON line of a session log into changes to its SessionRecord. read_qwen_line parses
 * the line, takes the fields common to all records and hands the rest to a helper chosen by type.
 * Lines must come in file order, because a later record overwrites the turn state, activity and
 * time left by earlier ones.
 */
#include <string>

#include "monitor_program/json_fields.h"
#include "monitor_program/line_readers.h"
#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

// Both views point into the parsed document and end with the parser's next parse.
struct Parts {
  std::string_view text;
  std::string_view call;  // the name of the first function call
};

// Takes the first non-empty text that is neither a thought nor part of a call: a thought "plan",
// then "Done", then "More" gives "Done". Without a parts array both fields stay empty.
Parts parts_of(JsonValue message) {
  Parts out;
  simdjson::dom::array parts;
  if (message["parts"].get_array().get(parts)) return out;
  for (auto part : parts) {
    if (auto name = text_of(part["functionCall"]["name"]); !name.empty() && out.call.empty()) out.call = name;
    if (has(part["functionCall"])) continue;
    if (flag_of(part["thought"])) continue;
    if (auto text = text_of(part["text"]); !text.empty() && out.text.empty()) out.text = text;
  }
  return out;
}

void read_qwen_user(simdjson::dom::element doc, SessionRecord& session) {
  // A user record with a subtype neither names the session nor starts a turn.
  if (has(doc["subtype"])) return;
  std::string_view text = text_of(doc["systemPayload"]["displayText"]);
  if (text.empty()) text = parts_of(doc["message"]).text;
  if (session.first_prompt.empty()) session.first_prompt = short_text(text, kTitleChars);
  session.set_turn(TaskState::running);
}

void read_qwen_assistant(simdjson::dom::element doc, std::string_view day, SessionRecord& session) {
  const JsonValue usage = doc["usageMetadata"];
  // A branch copies records word for word, marked with where they came from: counted in the original.
  if (has(usage) && !has(doc["forkedFrom"])) {
    const long long total = number_of(usage["totalTokenCount"]);
    // The second figure is the uncached part: a total of 1200 with 900 cached is passed on as
    // {1200, 300}.
    const long long cached = number_of(usage["cachedContentTokenCount"]);
    const std::string_view uuid = text_of(doc["uuid"]);
    if (uuid.empty())
      session.add_tokens(day, {total, total - cached});
    else
      session.count_response(uuid, day, {total, total - cached});
  }
  const Parts parts = parts_of(doc["message"]);
  // A call means the turn goes on; a reply without one ends it. Forked copies come through here
  // too, though their tokens are skipped.
  if (!parts.call.empty()) {
    session.activity = short_text(parts.call, kActivityChars);
    session.set_turn(TaskState::running);
  } else {
    if (auto text = short_text(parts.text, kActivityChars); !text.empty()) session.activity = text;
    session.set_turn(TaskState::done);
  }
}

void read_system(simdjson::dom::element doc, SessionRecord& session) {
  const std::string_view subtype = text_of(doc["subtype"]);
  if (subtype == "custom_title") {
    if (auto title = short_text(text_of(doc["systemPayload"]["customTitle"]), kTitleChars); !title.empty())
      session.named_title = title;
  } else if (subtype == "turn_result") {
    const std::string_view state = text_of(doc["systemPayload"]["state"]);
    // Any state but "cancelled", even a missing one, counts as done.
    session.set_turn(state == "cancelled" ? TaskState::idle : TaskState::done);
  }
}

}  // namespace

LineOutcome read_qwen_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session) {
  simdjson::dom::element doc;
  if (parser.parse(line.data(), line.size()).get(doc) || !doc.is_object()) return LineOutcome::malformed;
  const std::string_view type = text_of(doc["type"]);
  const std::string_view timestamp = text_of(doc["timestamp"]);
  // The first id found stays, while cwd follows the latest record. Both are taken before the type
  // is known, so an unknown record can set them but leaves the updated time alone.
  if (session.id.empty())
    if (auto id = text_of(doc["sessionId"]); !id.empty()) session.id = id;
  if (auto cwd = text_of(doc["cwd"]); !cwd.empty()) session.cwd = cwd;
  if (type == "user") {
    read_qwen_user(doc, session);
  } else if (type == "assistant") {
    read_qwen_assistant(doc, record_day(timestamp), session);
  } else if (type == "tool_result") {
    session.set_turn(TaskState::running);
  } else if (type == "system") {
    read_system(doc, session);
  } else {
    return LineOutcome::unknown;
  }
  if (!timestamp.empty()) session.updated = timestamp;
  return LineOutcome::used;
}

}  // namespace lv::monitor_program
