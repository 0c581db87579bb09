/*
 * Turns one JSON line of a Claude session log into changes to a SessionRecord. The line is parsed,
 * its titles and working folder are taken, and its type then picks the reader. User and assistant
 * lines move the turn between running, idle and done, while assistant and progress lines add token
 * usage. Lines should come in file order, since a later one overwrites the turn, the activity and
 * the update time.
 */
#include <algorithm>
#include <array>
#include <string>

#include "monitor_program/json_fields.h"
#include "monitor_program/line_readers.h"
#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

// The closing bracket is left out, so longer forms of the notice match too.
constexpr std::string_view kInterrupted = "[Request interrupted by user";
// Texts the tool writes into the user's turn that are not the user's words.
constexpr std::array<std::string_view, 6> kNotAPrompt = {
    "<command-name>", "<command-message>", "<local-command-stdout>", "<ide_", "<system-reminder>", "Caveat:"};

// Leading whitespace is skipped before the tags are compared; blank text is no prompt.
bool is_prompt(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  for (auto tag : kNotAPrompt)
    if (text.starts_with(tag)) return false;
  return !text.starts_with(kInterrupted);
}

// The user's words of a user line, or what it carries instead.
struct UserContent {
  // Points into the parser's buffers, so it holds only until that parser's next parse.
  std::string_view text;
  bool tool_result = false;
};

// Content is either a plain string or an array of blocks. Anything else gives empty text, which
// is_prompt then turns down.
UserContent user_content(JsonValue content) {
  UserContent out;
  // simdjson's get returns an error code, so the negation means the value was a string.
  if (std::string_view s; !content.get_string().get(s)) {
    out.text = s;
    return out;
  }
  simdjson::dom::array blocks;
  if (content.get_array().get(blocks)) return out;
  for (auto block : blocks) {
    const std::string_view type = text_of(block["type"]);
    if (type == "tool_result") out.tool_result = true;
    // The first non-empty text block wins, while a tool result counts wherever it stands.
    if (type == "text" && out.text.empty()) out.text = text_of(block["text"]);
  }
  return out;
}

void read_claude_user(simdjson::dom::element doc, SessionRecord& session) {
  const UserContent content = user_content(doc["message"]["content"]);
  // Tested first: a line with a tool result keeps the turn running, even if its text holds the
  // interruption notice, and never becomes the first prompt.
  if (content.tool_result) {
    session.set_turn(TaskState::running);
    return;
  }
  if (content.text.find(kInterrupted) != std::string_view::npos) {
    session.set_turn(TaskState::idle);
    return;
  }
  // These lines leave the turn as it was.
  if (flag_of(doc["isMeta"]) || flag_of(doc["isCompactSummary"]) || !is_prompt(content.text)) return;
  if (session.first_prompt.empty()) session.first_prompt = short_text(content.text, kTitleChars);
  session.set_turn(TaskState::running);
}

// The larger of the written figure and the sum of its breakdown: either may be missing or behind.
long long cache_creation(JsonValue usage) {
  const JsonValue parts = usage["cache_creation"];
  const long long breakdown =
      saturating_add(number_of(parts["ephemeral_5m_input_tokens"]), number_of(parts["ephemeral_1h_input_tokens"]));
  // With 300 and 200 in the breakdown and 400 written, the result is 500.
  return std::max(breakdown, number_of(usage["cache_creation_input_tokens"]));
}

// `record` holds `message` and `requestId`: an assistant line, or the copy a progress line nests.
void count_usage(JsonValue record, bool sidechain, std::string_view day, SessionRecord& session) {
  const JsonValue message = record["message"];
  const JsonValue usage = message["usage"];
  if (!has(usage) || flag_of(record["isApiErrorMessage"]) || text_of(message["model"]) == "<synthetic>") return;
  const std::string_view id = text_of(message["id"]);
  const std::string_view request = text_of(record["requestId"]);
  const long long read = number_of(usage["cache_read_input_tokens"]);
  long long total = 0;
  for (long long part :
       {number_of(usage["input_tokens"]), number_of(usage["output_tokens"]), cache_creation(usage), read})
    total = saturating_add(total, part);
  // Without an id, copies of a response can't be matched, so the tokens are added at once. The
  // second figure leaves out cache reads: input 10, output 50, cache creation 200 and read 1000
  // give 1260 and 260.
  if (id.empty()) {
    session.add_tokens(day, {total, total - read});
    return;
  }
  // One response is one message id; a side chain replays responses of the main conversation under new
  // request ids: counted there.
  session.count_response(id, day, {total, total - read}, request.empty() ? std::string_view("-") : request, sidechain);
}

void read_claude_assistant(simdjson::dom::element doc, std::string_view day, SessionRecord& session) {
  const bool sidechain = flag_of(doc["isSidechain"]);
  // Comes before the returns below, so side chain tokens count although the turn and activity
  // ignore them.
  count_usage(wrap(doc), sidechain, day, session);
  const JsonValue message = doc["message"];
  // Side chains and the tool's own synthetic answers say nothing of the main turn; an API error ends it.
  if (sidechain) return;
  if (flag_of(doc["isApiErrorMessage"])) {
    session.set_turn(TaskState::done);
    return;
  }
  // Tested after the API error, so an error line with this model still ends the turn.
  if (text_of(message["model"]) == "<synthetic>") return;
  simdjson::dom::array blocks;
  if (!message["content"].get_array().get(blocks)) {
    // The last block that yields text stays: a text followed by a tool call leaves the tool's
    // name.
    for (auto block : blocks) {
      const std::string_view type = text_of(block["type"]);
      std::string text;
      if (type == "text") text = short_text(text_of(block["text"]), kActivityChars);
      if (type == "tool_use") text = short_text(text_of(block["name"]), kActivityChars);
      if (!text.empty()) session.activity = text;
    }
  }
  const std::string_view stop = text_of(message["stop_reason"]);
  if (stop == "end_turn" || stop == "stop_sequence" || stop == "max_tokens")
    session.set_turn(TaskState::done);
  else
    session.set_turn(TaskState::running);  // a tool runs (or waits for permission), or the answer streams
}

void read_titles(simdjson::dom::element doc, SessionRecord& session) {
  // A custom title replaces any earlier one; an AI title only fills an empty place, so a second AI
  // title changes nothing.
  if (auto t = short_text(text_of(doc["customTitle"]), kTitleChars); !t.empty())
    session.named_title = t;
  else if (auto a = short_text(text_of(doc["aiTitle"]), kTitleChars); !a.empty() && session.named_title.empty())
    session.named_title = a;
  // On one line the last prompt goes before the summary; across lines the latest of either stays.
  if (auto p = short_text(text_of(doc["lastPrompt"]), kTitleChars); !p.empty())
    session.summary_title = p;
  else if (auto s = short_text(text_of(doc["summary"]), kTitleChars); !s.empty())
    session.summary_title = s;
}

}  // namespace

bool is_bulk_record(std::string_view head) {
  // Looks at the first 64 bytes without parsing. The whole marker must fit in them, written
  // without spaces.
  return head.substr(0, 64).find("\"type\":\"file-history-snapshot\"") != std::string_view::npos;
}

LineOutcome read_claude_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session) {
  simdjson::dom::element doc;
  if (parser.parse(line.data(), line.size()).get(doc) || !doc.is_object()) return LineOutcome::malformed;
  const std::string_view type = text_of(doc["type"]);
  const std::string_view timestamp = text_of(doc["timestamp"]);
  // Done before the type is known, so a line reported as unknown may still set a title or the
  // folder.
  read_titles(doc, session);
  if (session.cwd.empty())
    if (auto cwd = text_of(doc["cwd"]); !cwd.empty()) session.cwd = cwd;
  if (type == "user") {
    read_claude_user(doc, session);
  } else if (type == "assistant") {
    read_claude_assistant(doc, record_day(timestamp), session);
  } else if (type == "system") {
    if (text_of(doc["subtype"]) == "turn_duration") session.set_turn(TaskState::done);
  } else if (type == "progress") {
    // Passed as a side chain, so it adds usage but leaves the turn alone.
    count_usage(doc["data"]["message"], true, record_day(timestamp), session);
  } else if (type != "summary" && type != "custom-title" && type != "ai-title" && type != "last-prompt") {
    // The types excluded above carry only titles, already read, and so count as used.
    return LineOutcome::unknown;
  }
  // Progress and title lines don't move the update time, even when they have a timestamp.
  if (!timestamp.empty() && (type == "user" || type == "assistant" || type == "system")) session.updated = timestamp;
  return LineOutcome::used;
}

}  // namespace lv::monitor_program
