/*
 * Places recent tasks in slots in two passes, first those that stay, then newcomers: {a, b, c, d}
 * with recent {e, a, c, d} gives {a, e, c, d}.
 */
#include "monitor_program/task_slots.h"

#include <algorithm>

namespace lv::monitor_program {

std::vector<std::string> assign_slots(const std::vector<std::string>& previous,
                                      const std::vector<std::string>& recent) {
  std::vector<std::string> top(recent.begin(), recent.begin() + std::min(recent.size(), kSlotCount));
  std::vector<std::string> slots(kSlotCount);
  for (std::size_t i = 0; i < std::min(previous.size(), kSlotCount); ++i)
    if (std::find(top.begin(), top.end(), previous[i]) != top.end()) slots[i] = previous[i];
  for (const auto& id : top) {
    // An empty string marks a free slot; `previous` must not repeat an id, or none may be left.
    if (std::find(slots.begin(), slots.end(), id) != slots.end()) continue;
    *std::find(slots.begin(), slots.end(), std::string()) = id;
  }
  std::erase(slots, std::string());
  return slots;
}

}  // namespace lv::monitor_program
