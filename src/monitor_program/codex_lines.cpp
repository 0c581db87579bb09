#include <string>

#include "monitor_program/json_fields.h"
#include "monitor_program/line_readers.h"
#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

// Milliseconds since the epoch of an ISO 8601 time, or 0.
long long time_ms(std::string_view text) {
  const auto seconds = parse_iso_time(text);
  if (!seconds) return 0;
  long long ms = 0;
  if (text.size() > 20 && text[19] == '.') {
    int digits = 0;
    for (std::size_t at = 20; at < text.size() && digits < 3 && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
      ms = ms * 10 + (text[at] - '0');
    for (; digits < 3; ++digits) ms *= 10;
  }
  return static_cast<long long>(*seconds) * 1000 + ms;
}

// The moment a version 7 UUID was made (its first 48 bits), or 0 for any other id.
long long uuid7_ms(std::string_view id) {
  if (id.size() != 36 || id[8] != '-' || id[13] != '-' || id[14] != '7') return 0;
  long long ms = 0;
  for (std::size_t at = 0; at < 13; ++at) {
    if (at == 8) continue;
    const char c = id[at];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return 0;
    ms = ms * 16 + digit;
  }
  return ms;
}

// The file's first `session_meta` is its own; a fork or sub-agent then copies its parent's, turns and all.
void read_session_meta(JsonValue payload, std::string_view timestamp, SessionRecord& session) {
  if (!session.id.empty()) return;
  if (auto id = text_of(payload["id"]); !id.empty()) session.id = id;
  if (auto cwd = text_of(payload["cwd"]); !cwd.empty()) session.cwd = cwd;
  const bool sub_agent = has(payload["source"]["subagent"]);
  const std::string_view forked_from = text_of(payload["forked_from_id"]);
  if (!forked_from.empty() || sub_agent) {
    session.replaying_parent = true;
    std::string_view parent = forked_from;
    if (parent.empty()) parent = text_of(payload["source"]["subagent"]["thread_spawn"]["parent_thread_id"]);
    if (parent.empty()) parent = text_of(payload["parent_thread_id"]);
    session.parent_id = parent;
    const long long made = time_ms(text_of(payload["timestamp"]));
    session.forked_at_ms = made != 0 ? made : time_ms(timestamp);
  }
  if (sub_agent) session.is_task = false;
}

// Whether a turn line is the fork's own rather than a copy of its parent's: its turn id was made at or after
// the fork, or (without such an id) it was written well after the copies, which carry the fork's time.
bool own_turn(JsonValue payload, std::string_view timestamp, const SessionRecord& session) {
  constexpr long long kCopyWindowMs = 500;
  if (const long long made = uuid7_ms(text_of(payload["turn_id"])); made != 0) return made >= session.forked_at_ms;
  const long long written = time_ms(timestamp);
  return written == 0 || session.forked_at_ms == 0 || written > session.forked_at_ms + kCopyWindowMs;
}

// A turn line, while the parent's block may still be replayed. Turn ids that carry their time tell the copies
// apart by themselves: the parent's last total is then not needed (a copy may run past what the parent's file
// holds now).
void end_of_copy(JsonValue payload, std::string_view timestamp, SessionRecord& session) {
  if (!session.replaying_parent) return;
  if (uuid7_ms(text_of(payload["turn_id"])) != 0) session.parent_total = -1;
  if (own_turn(payload, timestamp, session)) session.replaying_parent = false;
}

// `timestamp` gives the day only where tokens are added: most counts repeat the one before.
void read_token_count(JsonValue payload, std::string_view timestamp, SessionRecord& session) {
  if (session.usage_records) return;
  const JsonValue info = payload["info"];
  if (!has(info) || is_null(info)) return;
  const long long total = number_of(info["total_token_usage"]["total_tokens"]);
  const long long cached = number_of(info["total_token_usage"]["cached_input_tokens"]);
  if (session.replaying_parent) {
    if (session.parent_total >= 0 && total == session.parent_total && session.counted_before < total) {
      // The copy reached the parent's last total: what passes it is the fork's own.
      session.counted_before = total;
      session.counted_before_cached = cached;
    } else if (session.counted_before >= 0 && total > session.counted_before) {
      session.replaying_parent = false;
    }
  }
  if (!session.replaying_parent && session.counted_before >= 0) {
    // Totals an earlier copy counted are passed by, even where they fall: they are no reset.
    if (total <= session.counted_before) {
      session.last_total = total;
      session.last_cached = cached;
      return;
    }
    if (session.last_total < session.counted_before) {
      session.last_total = session.counted_before;
      session.last_cached = session.counted_before_cached;
    }
    session.counted_before = -1;
  }
  if (!session.replaying_parent) {
    if (total > session.last_total) {
      const long long before = session.last_total < 0 ? 0 : session.last_total;
      const long long cached_before = session.last_total < 0 ? 0 : session.last_cached;
      const long long added = total - before;
      session.add_tokens(record_day(timestamp), {added, added - std::max(0LL, cached - cached_before)});
    } else if (total < session.last_total) {
      // The totals were reset: only this call's own usage is known.
      const long long last = number_of(info["last_token_usage"]["total_tokens"]);
      session.add_tokens(record_day(timestamp),
                         {last, last - number_of(info["last_token_usage"]["cached_input_tokens"])});
    } else {
      return;  // a repeated count
    }
  }
  session.last_total = total;
  session.last_cached = cached;
}

void read_usage_record(JsonValue payload, std::string_view day, SessionRecord& session) {
  session.usage_records = true;
  const std::string_view response = text_of(payload["response_id"]);
  const long long total = number_of(payload["usage"]["total_tokens"]);
  const long long cached = number_of(payload["usage"]["cached_input_tokens"]);
  session.count_response(std::string("r:").append(response), day, {total, total - cached});
}

void read_event(JsonValue payload, std::string_view timestamp, SessionRecord& session) {
  const std::string_view type = text_of(payload["type"]);
  if (type == "task_started" || type == "turn_started") {
    session.task_events = true;
    end_of_copy(payload, timestamp, session);
    session.set_turn(TaskState::running);
  } else if (type == "task_complete" || type == "turn_complete") {
    session.task_events = true;
    if (auto last = short_text(text_of(payload["last_agent_message"]), kActivityChars); !last.empty())
      session.activity = last;
    session.set_turn(TaskState::done);
  } else if (type == "turn_aborted") {
    session.set_turn(TaskState::idle);
  } else if (type == "user_message") {
    if (session.first_prompt.empty()) session.first_prompt = short_text(text_of(payload["message"]), kTitleChars);
    if (!session.task_events) session.set_turn(TaskState::running);
  } else if (type == "agent_message") {
    if (auto text = short_text(text_of(payload["message"]), kActivityChars); !text.empty()) session.activity = text;
    if (!session.task_events) session.set_turn(TaskState::done);
  } else if (type == "agent_reasoning") {
    if (auto text = short_text(text_of(payload["text"]), kActivityChars); !text.empty()) session.activity = text;
  } else if (type == "token_count") {
    read_token_count(payload, timestamp, session);
  }
}

// The plain JSON string that starts `text` (no escapes, printable ASCII), and the rest after its closing quote.
std::optional<std::string_view> plain_string(std::string_view& text) {
  const char* first = text.data();
  const char* end = first + text.size();
  const char* at = first;
  for (; at != end && *at != '"'; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
  }
  if (at == end) return std::nullopt;
  const std::string_view out(first, static_cast<std::size_t>(at - first));
  text.remove_prefix(out.size() + 1);
  return out;
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::optional<std::string_view> passing_response_item(std::string_view line) {
  std::string_view rest = line;
  if (!take(rest, R"({"timestamp":")")) return std::nullopt;
  const auto timestamp = plain_string(rest);
  if (!timestamp || !take(rest, R"(,"type":"response_item","payload":{"type":")")) return std::nullopt;
  const auto item = plain_string(rest);
  // The line must at least close; what lies between is not checked.
  if (!item || *item == "function_call" || !line.ends_with('}')) return std::nullopt;
  return timestamp;
}

LineOutcome read_codex_line(simdjson::dom::parser& parser, std::string_view line, SessionRecord& session) {
  if (const auto timestamp = passing_response_item(line)) {
    if (!timestamp->empty()) session.updated = *timestamp;
    return LineOutcome::used;
  }
  simdjson::dom::element doc;
  if (parser.parse(line.data(), line.size()).get(doc) || !doc.is_object()) return LineOutcome::malformed;
  const std::string_view type = text_of(doc["type"]);
  const std::string_view timestamp = text_of(doc["timestamp"]);
  const JsonValue payload = doc["payload"];
  if (type == "session_meta") {
    read_session_meta(payload, timestamp, session);
  } else if (type == "turn_context") {
    end_of_copy(payload, timestamp, session);
    if (auto cwd = text_of(payload["cwd"]); !cwd.empty() && !session.replaying_parent) session.cwd = cwd;
  } else if (type == "event_msg") {
    read_event(payload, timestamp, session);
  } else if (type == "response_item") {
    if (text_of(payload["type"]) == "function_call")
      if (auto name = short_text(text_of(payload["name"]), kActivityChars); !name.empty()) session.activity = name;
  } else if (type == "token_usage_record") {
    read_usage_record(has(payload) ? payload : wrap(doc), record_day(timestamp), session);
  } else {
    return LineOutcome::unknown;
  }
  if (!timestamp.empty()) session.updated = timestamp;
  return LineOutcome::used;
}

ThreadName read_codex_index_line(simdjson::dom::parser& parser, std::string_view line) {
  simdjson::dom::element doc;
  if (parser.parse(line.data(), line.size()).get(doc)) return {};
  return {std::string(text_of(doc["id"])), short_text(text_of(doc["thread_name"]), kTitleChars)};
}

}  // namespace lv::monitor_program
