#include "monitor_program/task_slots.h"

#include <gtest/gtest.h>

using lv::monitor_program::assign_slots;
using V = std::vector<std::string>;

TEST(TaskSlots, FillFromSlotOneAndKeepTheirPlace) {
  struct Case {
    V previous, recent, expected;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{}, {"a"}, {"a"}},
      {{}, {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}},
      // b became the newest: it stays in slot 2.
      {{"a", "b", "c"}, {"b", "a", "c"}, {"a", "b", "c"}},
      // d left the four: the newcomer takes its slot.
      {{"a", "b", "c", "d"}, {"e", "a", "b", "c", "d"}, {"a", "b", "c", "e"}},
      // a session went away: the rest close up, so slots in use always start at slot 1.
      {{"a", "b", "c"}, {"c", "a"}, {"a", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(assign_slots(c.previous, c.recent), c.expected);
}
