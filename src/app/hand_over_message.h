#pragma once
// The one line a later launch sends to the running instance: its arguments and working folder as JSON.
#include <string>
#include <string_view>
#include <vector>

namespace lv {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// Arguments are bytes on Linux: sequences that are not UTF-8 travel as U+FFFD. Ends with a line feed.
std::string hand_over_message(const HandOver& launch);

// Reads one message (with or without its line feed); what is missing or malformed stays empty.
HandOver parse_hand_over(std::string_view line);

}  // namespace lv
