#include "monitor_program/count_ledger.h"

#include <algorithm>

namespace lv::monitor_program {

long long saturating_add(long long a, long long b) {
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

DayTokens ResponseLedger::count(std::uint64_t key, DayTokens tokens, std::uint32_t file) {
  tokens.total = std::clamp(tokens.total, 0LL, kMaxTokens);
  tokens.fresh = std::clamp(tokens.fresh, 0LL, tokens.total);
  std::lock_guard lock(mutex_);
  auto [it, fresh_key] = responses_.try_emplace(key, Counted{tokens.total, tokens.fresh, file});
  if (fresh_key) {
    changed_.push_back(key);
    return tokens;
  }
  Counted& known = it->second;
  if (tokens.total <= known.total) return {};
  const DayTokens gain{tokens.total - known.total, std::max(0LL, tokens.fresh - known.fresh)};
  known.total = tokens.total;
  known.fresh = std::max(known.fresh, tokens.fresh);
  changed_.push_back(key);
  return gain;
}

bool ResponseLedger::counted_elsewhere(std::uint64_t message, std::uint64_t request) const {
  std::lock_guard lock(mutex_);
  const auto it = messages_.find(message);
  return it != messages_.end() && it->second != request;
}

void ResponseLedger::note_message(std::uint64_t message, std::uint64_t request) {
  std::lock_guard lock(mutex_);
  if (messages_.try_emplace(message, request).second) changed_messages_.push_back(message);
}

void ResponseLedger::forget_file(std::uint32_t file) {
  std::lock_guard lock(mutex_);
  for (auto it = responses_.begin(); it != responses_.end();) {
    if (it->second.file == file) {
      // Saved as nothing counted, so a restart forgets it too.
      changed_.push_back(it->first);
      it->second = {0, 0, file};
    }
    ++it;
  }
}

void ResponseLedger::restore(std::uint64_t key, Counted counted) {
  std::lock_guard lock(mutex_);
  responses_[key] = counted;
}

void ResponseLedger::restore_message(std::uint64_t message, std::uint64_t request) {
  std::lock_guard lock(mutex_);
  messages_[message] = request;
}

std::vector<std::pair<std::uint64_t, ResponseLedger::Counted>> ResponseLedger::take_changed(bool all) {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, Counted>> out;
  if (all) {
    out.assign(responses_.begin(), responses_.end());
  } else {
    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    out.reserve(changed_.size());
    for (auto key : changed_) out.emplace_back(key, responses_.at(key));
  }
  changed_.clear();
  changed_.shrink_to_fit();
  return out;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ResponseLedger::take_changed_messages(bool all) {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (all) {
    out.assign(messages_.begin(), messages_.end());
  } else {
    out.reserve(changed_messages_.size());
    for (auto key : changed_messages_) out.emplace_back(key, messages_.at(key));
  }
  changed_messages_.clear();
  changed_messages_.shrink_to_fit();
  return out;
}

std::size_t ResponseLedger::size() const {
  std::lock_guard lock(mutex_);
  return responses_.size();
}

}  // namespace lv::monitor_program
