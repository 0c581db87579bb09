#include "monitor_program/state_store.h"

#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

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
          {"task_events", s.task_events},
          {"usage_records", s.usage_records},
          {"number", s.file_number}};
}

SessionRecord session_from_json(const nlohmann::json& v) {
  SessionRecord s;
  s.id = field<std::string>(v, "id", "");
  s.cwd = field<std::string>(v, "cwd", "");
  s.activity = field<std::string>(v, "activity", "");
  s.updated = field<std::string>(v, "updated", "");
  s.first_prompt = field<std::string>(v, "first_prompt", "");
  s.named_title = field<std::string>(v, "named_title", "");
  s.summary_title = field<std::string>(v, "summary_title", "");
  s.is_task = field<bool>(v, "is_task", true);
  const int turn = field<int>(v, "turn", 0);
  s.turn = turn >= 0 && turn <= 4 ? static_cast<TaskState>(turn) : TaskState::idle;
  s.seen = field<bool>(v, "seen", false);
  s.last_total = field<long long>(v, "last_total", -1);
  s.last_cached = field<long long>(v, "last_cached", 0);
  s.replaying_parent = field<bool>(v, "replaying_parent", false);
  s.forked_at_ms = field<long long>(v, "forked_at_ms", 0);
  s.file_number = field<std::uint32_t>(v, "number", 0);
  s.task_events = field<bool>(v, "task_events", false);
  s.usage_records = field<bool>(v, "usage_records", false);
  if (auto it = v.find("tokens"); it != v.end()) s.tokens = tally_from_json(*it);
  return s;
}

}  // namespace

nlohmann::json tally_to_json(const DayTally& tally) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [day, t] : tally) out[day] = {t.total, t.fresh};
  return out;
}

DayTally tally_from_json(const nlohmann::json& value) {
  DayTally out;
  if (!value.is_object()) return out;
  const std::time_t now = std::time(nullptr);
  for (const auto& [day, t] : value.items())
    if (countable_day(day, now) && t.is_array() && t.size() == 2 && t[0].is_number_integer() &&
        t[1].is_number_integer())
      add_tokens(out[day], {t[0].get<long long>(), t[1].get<long long>()});
  return out;
}

nlohmann::json position_to_json(const TailPosition& p) {
  return {{"device", p.device},
          {"inode", p.inode},
          {"offset", p.offset},
          {"in_long_line", p.in_long_line},
          {"long_line_head", p.long_line_head}};
}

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
          {"first_line", f.first_line_key}};
}

WatchedFile file_from_json(const nlohmann::json& v) {
  WatchedFile f;
  if (!v.is_object()) return f;
  f.position = position_from_json(v.value("position", nlohmann::json()));
  f.session = session_from_json(v.value("session", nlohmann::json::object()));
  f.mtime = field<std::time_t>(v, "mtime", 0);
  f.size = field<std::uint64_t>(v, "size", 0);
  f.skipped = field<long long>(v, "skipped", 0);
  f.present = field<bool>(v, "present", true);
  f.first_line_key = field<std::uint64_t>(v, "first_line", 0);
  return f;
}

}  // namespace lv::monitor_program
