#pragma once
// What the monitor knows of one agent session, gathered line by line from the file the agent writes.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace lv::monitor_program {

// The task-slot states of the live answer.
enum class TaskState : int { idle = 0, running = 1, done = 2, offline = 3, none = 4 };

struct DayTokens {
  long long total = 0;  // every token read and written, cache reads included
  long long fresh = 0;  // the same without the tokens read from a cache
};

// A response already counted: repeated lines of it count only what they add.
struct CountedResponse {
  std::string key;
  DayTokens tokens;
};

struct SessionRecord {
  std::string id;
  std::string cwd;
  std::string activity;
  std::string updated;  // ISO 8601 time of the latest record
  std::string first_prompt;
  std::string named_title;    // a title the user or the agent gave (index, custom or generated title)
  std::string summary_title;  // a summary or last prompt, below a given title
  bool is_task = true;        // sub-agent transcripts count tokens but are no task of their own
  TaskState turn = TaskState::idle;
  bool seen = false;                        // a finished turn the user has looked at
  std::map<std::string, DayTokens> tokens;  // by local day

  // Codex: the thread's running totals, and whether a copied parent's burst is still being replayed.
  long long last_total = -1;
  long long last_cached = 0;
  bool replaying_parent = false;
  bool task_events = false;
  bool usage_records = false;

  // The latest counted responses (their repeated lines follow each other closely).
  std::deque<CountedResponse> recent;

  std::string title() const;
  void set_turn(TaskState state);
  void add_tokens(std::string_view day, DayTokens add);
  // Counts a response once; a later line of it with a larger count adds only the difference.
  void count_response(std::string_view key, std::string_view day, DayTokens add);
  bool counted(std::string_view key) const;
};

// The parts of a record's time stamp and texts the readers cut to fit the answer.
inline constexpr std::size_t kTitleChars = 200;
inline constexpr std::size_t kActivityChars = 120;

}  // namespace lv::monitor_program
