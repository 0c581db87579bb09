/*
 * Keeps running answers about files by applying each file's part with a sign, 1 to add and -1 to
 * take out. Removal works out the same keys and amounts again from the file, so it must run before
 * the file's contents change. The queries only read the sums and sets kept this way.
 */
#include "monitor_program/file_index.h"

#include <algorithm>

#include "monitor_program/agent_source.h"
#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

std::time_t updated_time(const WatchedFile& file) {
  const auto when = parse_iso_time(file.session.updated);
  return when ? *when : file.mtime;
}

}  // namespace

void FileIndex::add_to(std::map<std::string, Sum>& sums, const std::string& key, Wide total, Wide fresh, int sign) {
  auto& sum = sums[key];
  sum.total += sign * total;
  sum.fresh += sign * fresh;
  sum.files += sign;
  // The number of files decides, not the sum, since a file with a count of 0 still holds its day.
  if (sum.files == 0) sums.erase(key);
}

void FileIndex::apply(const std::string& path, const WatchedFile& file, int sign) {
  for (const auto& [day, tokens] : file.session.tokens) {
    // What `add_tokens` would add of it.
    const long long total = tokens.total > 0 ? std::min(tokens.total, kMaxTokens) : 0;
    const long long fresh = tokens.total > 0 ? std::min(std::clamp(tokens.fresh, 0LL, tokens.total), kMaxTokens) : 0;
    add_to(days_, day, Wide{total}, Wide{fresh}, sign);
    auto& files = counted_on_[day];
    if (sign > 0) {
      // The file's address is kept and tasks_on reads through it, so the object must stay in
      // place, with this day in its tokens, until it is removed.
      files.insert(&file);
    } else {
      files.erase(&file);
      if (files.empty()) counted_on_.erase(day);
    }
  }
  if (file.present && file.session.is_task) {
    if (sign > 0) {
      recent_.emplace(updated_time(file), path);
      active_.insert(file.mtime);
    } else {
      recent_.erase({updated_time(file), path});
      // Files can share a write time. Erasing by iterator takes out one entry, where erasing by
      // value would take out all equal ones.
      if (const auto it = active_.find(file.mtime); it != active_.end()) active_.erase(it);
    }
  }
  if (sign < 0)
    faulty_.erase(path);
  else if (file.present && (!file.error.empty() || file.skipped > 0))
    faulty_.insert(path);
}

DayTally FileIndex::days() const {
  DayTally days;
  for (const auto& [day, sum] : days_) {
    // The ceiling applies only to the figure given out: two files at kMaxTokens show as one
    // kMaxTokens, and taking one out still leaves exactly the other.
    const long long total = static_cast<long long>(std::min(sum.total, Wide{kMaxTokens}));
    days[day] = {total, static_cast<long long>(std::min(sum.fresh, Wide{total}))};
  }
  return days;
}

std::map<std::string, long long> FileIndex::tasks_on(const std::string& day) const {
  std::map<std::string, long long> tasks;
  // Several files can carry the same session id; their counts for the day are added together.
  if (const auto it = counted_on_.find(day); it != counted_on_.end())
    for (const WatchedFile* file : it->second)
      tasks[file->session.id] = saturating_add(tasks[file->session.id], file->session.tokens.at(day).total);
  return tasks;
}

std::vector<std::string> FileIndex::recent(std::size_t count) const {
  std::vector<std::string> paths;
  for (auto it = recent_.begin(); it != recent_.end() && paths.size() < count; ++it) paths.push_back(it->second);
  return paths;
}

std::time_t FileIndex::last_active() const { return active_.empty() ? 0 : *active_.rbegin(); }

}  // namespace lv::monitor_program
