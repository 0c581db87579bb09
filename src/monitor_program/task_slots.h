#pragma once
// The four task slots: the followed agent's most recent tasks from slot 1 on, each keeping its slot while
// it stays among the four.
#include <string>
#include <vector>

namespace lv::monitor_program {

inline constexpr std::size_t kSlotCount = 4;

// `previous` slot ids and the ids of the most recent tasks (newest first) -> the new slot ids, at most four,
// with no gap: a task that stays keeps its slot, a newcomer takes a freed one, and the rest close up.
std::vector<std::string> assign_slots(const std::vector<std::string>& previous, const std::vector<std::string>& recent);

}  // namespace lv::monitor_program
