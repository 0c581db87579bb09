#pragma once
// What the readers of every agent share, apart from how each agent writes: token sums that stay in range,
// the responses already counted in any of the agent's files, and the per-day figures of files that are gone.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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
// at once: the keys are spread over shards of their own lock.
class ResponseLedger {
 public:
  struct Counted {
    std::uint64_t request = 0;  // the request it was counted under (Claude), else 0
    long long total = 0;
    long long fresh = 0;
    std::uint32_t file = 0;  // the number of the file that first counted it
    std::uint32_t day = 0;   // the local day of its first line, as yyyymmdd; 0 when not known
  };

  // A line of a response in file `file`, on local day `day` (yyyymmdd): what that file gains, and on which
  // day. A response counts once, as its largest line, on the day of its first line: a later, larger line (in
  // any file) adds its difference, a smaller or equal one nothing. A `replay` (a side chain's copy) of a
  // response counted under another request adds nothing.
  struct Gain {
    DayTokens tokens;
    std::uint32_t day = 0;
  };
  Gain count(std::uint64_t key, std::uint64_t request, DayTokens tokens, std::uint32_t file, std::uint32_t day,
             bool replay);

  // What a session's files that are gone counted of its running totals (Codex), kept under its id's key so
  // that a copy put back adds only what is new.
  struct Totals {
    long long total = -1;  // none kept
    long long cached = 0;
  };
  void keep_gone_totals(std::uint64_t key, Totals totals);
  Totals gone_totals(std::uint64_t key);

  // Forgets the responses first counted by files other than `files`.
  void keep_only(const std::set<std::uint32_t>& files);
  // What a saved state gave back.
  void restore(std::uint64_t key, Counted counted);
  // The entries changed since the last call, for saving; `all` gives every entry. `visit` sees each.
  void take_changed(bool all, const std::function<void(std::uint64_t, const Counted&)>& visit);

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, Counted> responses;
    std::vector<std::uint64_t> changed;
  };
  static constexpr std::size_t kShards = 16;
  Shard& shard(std::uint64_t key) { return shards_[key % kShards]; }
  std::array<Shard, kShards> shards_;
};

}  // namespace lv::monitor_program
