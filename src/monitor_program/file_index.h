#pragma once
// What the answers need of an agent's files, kept up to date as each file changes: the tokens by day and by
// task, the most recent tasks, the latest write and the files at fault. An answer then costs what changed
// rather than a walk over every file.
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "monitor_program/count_ledger.h"

namespace lv::monitor_program {

struct WatchedFile;

class FileIndex {
 public:
  // A file's part, as it holds now. Each change to a file is bracketed: its part taken out before, added
  // back after; so nothing of it is kept twice.
  void add(const std::string& path, const WatchedFile& file) { apply(path, file, 1); }
  void remove(const std::string& path, const WatchedFile& file) { apply(path, file, -1); }

  // The files' tokens by day, held within range as `add_tokens` sums them.
  DayTally days() const;
  // One day's tokens by task id, for every file that counted tokens that day.
  std::map<std::string, long long> tasks_on(const std::string& day) const;
  // The present task files, most recently updated first (equal times in path order), at most `count`.
  std::vector<std::string> recent(std::size_t count) const;
  // The latest write to a present task file, or 0.
  std::time_t last_active() const;
  // The present files that could not be read or skipped lines, in path order.
  const std::set<std::string>& faulty() const { return faulty_; }

 private:
  // Sums held wide and without a ceiling, so that taking a file's part back out stays exact.
  __extension__ using Wide = __int128;
  struct Sum {
    Wide total = 0, fresh = 0;
    long long files = 0;
  };
  struct NewestFirst {
    bool operator()(const std::pair<std::time_t, std::string>& a, const std::pair<std::time_t, std::string>& b) const {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    }
  };
  void apply(const std::string& path, const WatchedFile& file, int sign);
  static void add_to(std::map<std::string, Sum>& sums, const std::string& key, Wide total, Wide fresh, int sign);

  std::map<std::string, Sum> days_;
  std::map<std::string, std::set<const WatchedFile*>> counted_on_;  // day -> the files with a count that day
  std::set<std::pair<std::time_t, std::string>, NewestFirst> recent_;
  std::multiset<std::time_t> active_;
  std::set<std::string> faulty_;
};

}  // namespace lv::monitor_program
