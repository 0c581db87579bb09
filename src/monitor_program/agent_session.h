#pragma once
// What the monitor knows of one agent session, gathered line by line from the file the agent writes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "monitor_program/count_ledger.h"

namespace lv::monitor_program {

// The task-slot states of the live answer.
enum class TaskState : int { idle = 0, running = 1, done = 2, offline = 3, none = 4 };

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
  bool seen = false;  // a finished turn the user has looked at
  DayTally tokens;    // what this file counted, by local day

  // Codex: the thread's running totals, and whether a copied parent's block is still being replayed (and
  // when the fork was made, in milliseconds since the epoch, which tells the copied turns from its own).
  long long last_total = -1;
  long long last_cached = 0;
  bool replaying_parent = false;
  long long forked_at_ms = 0;
  // Codex: the parent's id (until its file is looked up) and its last total, where its file is known and the
  // turn ids carry no time: a copied block that reaches that total ends where the totals pass it.
  std::string parent_id;
  long long parent_total = -1;
  // Codex: totals up to these were counted already, by an earlier copy of the session that is gone.
  long long counted_before = -1;
  long long counted_before_cached = 0;
  bool task_events = false;
  bool usage_records = false;

  // The agent's responses counted so far, shared by all its files (one of its own for a record read alone, made
  // at its first response), and this file's number among them.
  std::shared_ptr<ResponseLedger> responses;
  std::uint32_t file_number = 0;

  std::string title() const;
  void set_turn(TaskState state);
  // Adds tokens to a day; a day outside the counted window (empty) takes none.
  void add_tokens(std::string_view day, DayTokens add);
  // Counts a response once for the agent, as its largest line; a `replay` under another `request` adds nothing.
  void count_response(std::string_view key, std::string_view day, DayTokens add, std::string_view request = {},
                      bool replay = false);
};

// The parts of a record's time stamp and texts the readers cut to fit the answer.
inline constexpr std::size_t kTitleChars = 200;
inline constexpr std::size_t kActivityChars = 120;

}  // namespace lv::monitor_program
