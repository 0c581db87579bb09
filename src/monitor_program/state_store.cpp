/*
 * Converts the record of a watched file, with its position, session and day tallies, to JSON and
 * back. Writing builds nlohmann values; reading mostly takes simdjson elements, which `file_from`
 * hands down to the position, session and tally readers. A missing or mistyped field gets a
 * fallback instead of failing the load, so fields can be added without making older state
 * unreadable. The key names are the contract between the two directions: a key renamed on one side
 * silently reads as its fallback.
 */
#include "monitor_program/state_store.h"

#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

// For nlohmann values, where `get` throws on a wrong type; the overload further down does the same
// for simdjson, which returns an error code instead.
template <class T>
T field(const nlohmann::json& value, const char* key, T fallback) {
  const auto it = value.find(key);
  if (it == value.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

// `turn` is stored as its number, so the order of `TaskState`'s values is part of the saved
// format.
nlohmann::json session_to_json(const SessionRecord& s) {
  const nlohmann::json tokens = tally_to_json(s.tokens);
  return {{"id", s.id},
          {"cwd", s.cwd},
          {"activity", s.activity},
          {"updated", s.updated},
          {"first_prompt", s.first_prompt},
          {"named_title", s.named_title},
          {"summary_title", s.summary_title},
          {"is_task", s.is_task},
          {"turn", static_cast<int>(s.turn)},
          {"seen", s.seen},
          {"tokens", tokens},
          {"last_total", s.last_total},
          {"last_cached", s.last_cached},
          {"replaying_parent", s.replaying_parent},
          {"forked_at_ms", s.forked_at_ms},
          {"parent_total", s.parent_total},
          {"counted_before", s.counted_before},
          {"counted_before_cached", s.counted_before_cached},
          {"task_events", s.task_events},
          {"usage_records", s.usage_records},
          {"number", s.file_number}};
}

// A field of the saved state, or `fallback` when it is missing or of another type.
template <class T>
T field(simdjson::dom::element v, const char* key, T fallback) {
  T out{};
  // The lookup's error passes through `get`, so a missing key, a wrong type and a number out of
  // range end alike: an "offset" of -1 does not fit the unsigned type and gives the fallback.
  return v[key].get(out) ? fallback : out;
}

// Copied, because the view points into the parser's memory, which the next parse reuses.
std::string text_field(simdjson::dom::element v, const char* key) {
  return std::string(field<std::string_view>(v, key, {}));
}

TailPosition position_from(simdjson::dom::element v) {
  TailPosition p;
  if (!v.is_object()) return p;
  p.device = field<std::uint64_t>(v, "device", 0);
  p.inode = field<std::uint64_t>(v, "inode", 0);
  p.offset = field<std::uint64_t>(v, "offset", 0);
  p.in_long_line = field<bool>(v, "in_long_line", false);
  p.long_line_head = text_field(v, "long_line_head");
  return p;
}

SessionRecord session_from(simdjson::dom::element v) {
  SessionRecord s;
  if (!v.is_object()) return s;
  s.id = text_field(v, "id");
  s.cwd = text_field(v, "cwd");
  s.activity = text_field(v, "activity");
  s.updated = text_field(v, "updated");
  s.first_prompt = text_field(v, "first_prompt");
  s.named_title = text_field(v, "named_title");
  s.summary_title = text_field(v, "summary_title");
  // The fallback here is true, unlike the other flags of a session: a record without the key
  // counts as a task.
  s.is_task = field<bool>(v, "is_task", true);
  const std::int64_t turn = field<std::int64_t>(v, "turn", 0);
  // Checked before the cast, so that an unknown number does not become a state without a name: 7
  // gives idle.
  s.turn = turn >= 0 && turn <= 4 ? static_cast<TaskState>(turn) : TaskState::idle;
  s.seen = field<bool>(v, "seen", false);
  // -1 keeps "not known" apart from a stored count of 0; `parent_total` and `counted_before` do
  // the same.
  s.last_total = field<std::int64_t>(v, "last_total", -1);
  s.last_cached = field<std::int64_t>(v, "last_cached", 0);
  s.replaying_parent = field<bool>(v, "replaying_parent", false);
  s.forked_at_ms = field<std::int64_t>(v, "forked_at_ms", 0);
  s.parent_total = field<std::int64_t>(v, "parent_total", -1);
  s.counted_before = field<std::int64_t>(v, "counted_before", -1);
  s.counted_before_cached = field<std::int64_t>(v, "counted_before_cached", 0);
  const std::uint64_t number = field<std::uint64_t>(v, "number", 0);
  // A plain cast would wrap, turning 4294967301 into 5, another file's number perhaps; too large a
  // number becomes 0 instead.
  s.file_number = number <= UINT32_MAX ? static_cast<std::uint32_t>(number) : 0;
  s.task_events = field<bool>(v, "task_events", false);
  s.usage_records = field<bool>(v, "usage_records", false);
  if (simdjson::dom::element tokens; !v["tokens"].get(tokens)) s.tokens = tally_from(tokens);
  return s;
}

}  // namespace

nlohmann::json tally_to_json(const DayTally& tally) {
  nlohmann::json out = nlohmann::json::object();
  // A day becomes a pair, total first: {"2026-05-01": [90, 40]}. `tally_from` reads the two by
  // place, so their order must stay.
  for (const auto& [day, t] : tally) out[day] = {t.total, t.fresh};
  return out;
}

// A value that is not an object gives an empty tally. The clock is read once, so all days are held
// against the same window.
DayTally tally_from(simdjson::dom::element value) {
  DayTally out;
  simdjson::dom::object days;
  if (value.get(days)) return out;
  const std::time_t now = std::time(nullptr);
  for (auto [day, t] : days) {
    simdjson::dom::array pair;
    std::int64_t total = 0, fresh = 0;
    // The tests run in order, so the pair is looked into only once it is known to be an array of
    // two. A bad entry, such as [90] or the day "2019-12-31", is left out alone and the others are
    // kept.
    if (!countable_day(day, now) || t.get(pair) || pair.size() != 2 || pair.at(0).get(total) || pair.at(1).get(fresh))
      continue;
    add_tokens(out[std::string(day)], {total, fresh});
  }
  return out;
}

nlohmann::json position_to_json(const TailPosition& p) {
  return {{"device", p.device},
          {"inode", p.inode},
          {"offset", p.offset},
          {"in_long_line", p.in_long_line},
          {"long_line_head", p.long_line_head}};
}

// Takes the same five keys as `position_from`, for a caller that holds an nlohmann value; a field
// added to a position belongs in both readers and in `position_to_json`.
TailPosition position_from_json(const nlohmann::json& v) {
  TailPosition p;
  if (!v.is_object()) return p;
  p.device = field<std::uint64_t>(v, "device", 0);
  p.inode = field<std::uint64_t>(v, "inode", 0);
  p.offset = field<std::uint64_t>(v, "offset", 0);
  p.in_long_line = field<bool>(v, "in_long_line", false);
  p.long_line_head = field<std::string>(v, "long_line_head", "");
  return p;
}

nlohmann::json file_to_json(const WatchedFile& f) {
  return {{"position", position_to_json(f.position)},
          {"session", session_to_json(f.session)},
          {"mtime", f.mtime},
          {"size", f.size},
          {"skipped", f.skipped},
          {"present", f.present},
          {"first_line", f.first_line_key},
          {"error", f.error}};
}

// What is not an object gives a default record. A missing position or session leaves that part at
// its defaults while the rest is still read.
WatchedFile file_from(simdjson::dom::element v) {
  WatchedFile f;
  if (!v.is_object()) return f;
  if (simdjson::dom::element position; !v["position"].get(position)) f.position = position_from(position);
  if (simdjson::dom::element session; !v["session"].get(session)) f.session = session_from(session);
  f.mtime = field<std::int64_t>(v, "mtime", 0);
  f.size = field<std::uint64_t>(v, "size", 0);
  f.skipped = field<std::int64_t>(v, "skipped", 0);
  // A record without this key counts as present.
  f.present = field<bool>(v, "present", true);
  f.first_line_key = field<std::uint64_t>(v, "first_line", 0);
  // An archive that could not be read is not read again until it changes: its fault stays told.
  f.error = text_field(v, "error");
  return f;
}

}  // namespace lv::monitor_program
