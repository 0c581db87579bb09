/*
 * Keeps token sums in range and remembers the largest count seen for each response key, so that a
 * repeated line adds only its difference. A key picks one shard, whose mutex guards both its
 * entries and its queue of changed keys. Counting fills that queue and take_changed empties it;
 * restored entries are not queued.
 */
#include "monitor_program/count_ledger.h"

#include <algorithm>

namespace lv::monitor_program {

long long saturating_add(long long a, long long b) {
  // Both sides are clamped before adding, so the sum is at most twice kMaxTokens and cannot
  // overflow. A negative count acts as 0.
  a = std::clamp(a, 0LL, kMaxTokens);
  b = std::clamp(b, 0LL, kMaxTokens);
  return std::min(a + b, kMaxTokens);
}

void add_tokens(DayTokens& sum, DayTokens add) {
  if (add.total <= 0) return;
  sum.total = saturating_add(sum.total, add.total);
  sum.fresh = std::min(saturating_add(sum.fresh, std::clamp(add.fresh, 0LL, add.total)), sum.total);
}

void add_tally(DayTally& into, const DayTally& from) {
  for (const auto& [day, tokens] : from) add_tokens(into[day], tokens);
}

std::uint64_t text_key(std::string_view text) {
  // FNV-1a: stable across builds, which a key saved on disk needs.
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

ResponseLedger::Gain ResponseLedger::count(std::uint64_t key, std::uint64_t request, DayTokens tokens,
                                           std::uint32_t file, std::uint32_t day, bool replay) {
  tokens.total = std::clamp(tokens.total, 0LL, kMaxTokens);
  tokens.fresh = std::clamp(tokens.fresh, 0LL, tokens.total);
  Shard& s = shard(key);
  std::lock_guard lock(s.mutex);
  auto [it, fresh_key] = s.responses.try_emplace(key, Counted{request, tokens.total, tokens.fresh, file, day});
  if (fresh_key) {
    s.changed.push_back(key);
    return {tokens, day};
  }
  Counted& known = it->second;
  if (known.day == 0) known.day = day;
  if ((replay && known.request != request) || tokens.total <= known.total) return {{}, known.day};
  // With 100 total and 40 fresh known, a line of 150 and 30 gains 50 and 0, and the entry becomes
  // 150 and 40. The gains handed out thus add up to what the entry holds.
  const DayTokens gain{tokens.total - known.total, std::max(0LL, tokens.fresh - known.fresh)};
  known.total = tokens.total;
  known.fresh = std::max(known.fresh, tokens.fresh);
  s.changed.push_back(key);
  return {gain, known.day};
}

void ResponseLedger::keep_gone_totals(std::uint64_t key, Totals totals) {
  if (totals.total < 0) return;
  const long long total = std::min(totals.total, kMaxTokens);
  const long long cached = totals.cached;
  Shard& s = shard(key);
  std::lock_guard lock(s.mutex);
  Counted& known = s.responses[key];
  // A lower running total is ignored, but an equal one still replaces the cached part.
  if (total < known.total) return;
  known.total = total;
  // Entries store the fresh part: 1000 total with 300 cached is kept as 700 fresh, and gone_totals
  // turns it back into 300.
  known.fresh = total - std::clamp(cached, 0LL, total);
  s.changed.push_back(key);
}

ResponseLedger::Totals ResponseLedger::gone_totals(std::uint64_t key) {
  Shard& s = shard(key);
  std::lock_guard lock(s.mutex);
  const auto it = s.responses.find(key);
  if (it == s.responses.end()) return {};
  return {it->second.total, it->second.total - it->second.fresh};
}

void ResponseLedger::keep_only(const std::set<std::uint32_t>& files) {
  for (auto& s : shards_) {
    std::lock_guard lock(s.mutex);
    std::erase_if(s.responses, [&](const auto& entry) { return !files.contains(entry.second.file); });
    // A queued key must have its entry, since take_changed looks it up with at(), which throws
    // when it is missing.
    std::erase_if(s.changed, [&](std::uint64_t key) { return !s.responses.contains(key); });
  }
}

void ResponseLedger::restore(std::uint64_t key, Counted counted) {
  Shard& s = shard(key);
  std::lock_guard lock(s.mutex);
  s.responses[key] = counted;
}

// `visit` runs while the shard's mutex is held, so it must not call back into the ledger.
void ResponseLedger::take_changed(bool all, const std::function<void(std::uint64_t, const Counted&)>& visit) {
  for (auto& s : shards_) {
    std::lock_guard lock(s.mutex);
    if (all) {
      for (const auto& [key, counted] : s.responses) visit(key, counted);
    } else {
      // A key is queued at each change; sorting brings its copies together, so unique leaves one
      // visit per entry.
      std::sort(s.changed.begin(), s.changed.end());
      s.changed.erase(std::unique(s.changed.begin(), s.changed.end()), s.changed.end());
      for (auto key : s.changed) visit(key, s.responses.at(key));
    }
    s.changed.clear();
    s.changed.shrink_to_fit();
  }
}

}  // namespace lv::monitor_program
