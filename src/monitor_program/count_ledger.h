#pragma once
// What the readers of every agent share, apart from how each agent writes: token sums that stay in range,
// the responses already counted in any of the agent's files, and the per-day figures of files that are gone.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lv::monitor_program {

// The most tokens a count or a sum holds: more is no count an agent wrote.
inline constexpr long long kMaxTokens = 1'000'000'000'000'000;

// `a + b` held within [0, kMaxTokens].
long long saturating_add(long long a, long long b);

struct DayTokens {
  long long total = 0;  // every token read and written, cache reads included
  long long fresh = 0;  // the same without the tokens read from a cache
};

// Adds `add` into `sum`, the fresh part never above the total.
void add_tokens(DayTokens& sum, DayTokens add);

// Tokens by local day ("2026-05-01").
using DayTally = std::map<std::string, DayTokens>;
void add_tally(DayTally& into, const DayTally& from);

// A short fixed-size key for a response's identity text: what is kept of it across files and restarts.
std::uint64_t text_key(std::string_view text);

// The responses of one agent counted so far, by key, across all its files. Safe to use from several readers
// at once.
class ResponseLedger {
 public:
  struct Counted {
    long long total = 0;
    long long fresh = 0;
    std::uint32_t file = 0;  // the number of the file that first counted it
  };

  // A line of a response in file `file`: what that file gains. A response counts once, as its largest line:
  // a later, larger line (in any file) adds its difference, a smaller or equal one nothing.
  DayTokens count(std::uint64_t key, DayTokens tokens, std::uint32_t file);
  // Whether `message` was counted under another request than `request` (a side chain's replay of it).
  bool counted_elsewhere(std::uint64_t message, std::uint64_t request) const;
  // Notes the request a message of the main conversation was counted under.
  void note_message(std::uint64_t message, std::uint64_t request);
  // Forgets what file `file` counted: its content is read again from the start.
  void forget_file(std::uint32_t file);

  // What a saved state gave back.
  void restore(std::uint64_t key, Counted counted);
  void restore_message(std::uint64_t message, std::uint64_t request);
  // The entries changed since the last call, for saving; `all` gives every entry.
  std::vector<std::pair<std::uint64_t, Counted>> take_changed(bool all);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> take_changed_messages(bool all);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Counted> responses_;
  std::unordered_map<std::uint64_t, std::uint64_t> messages_;
  std::vector<std::uint64_t> changed_, changed_messages_;
};

}  // namespace lv::monitor_program
