// Reading a command's JSON body: deep, oversized and broken bodies are refused before anything
// copies or prints them.
#include "core/command_body.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(static_cast<std::size_t>(levels), open) + std::string(static_cast<std::size_t>(levels), close);
}
std::string nested_objects(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(static_cast<std::size_t>(levels), '}');
  return s;
}

TEST(CommandBody, RefusesDeepOversizedAndBrokenBodies) {
  const std::string deep = "invalid args for command `x`: the body is nested deeper than 64 levels";
  struct Case {
    std::string what, body, error;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"object", "{\"id\":\"/dev/ttyACM0\"}", ""},
      {"64 arrays", nested(64), ""},
      {"64 objects", nested_objects(64), ""},
      {"65 arrays", nested(65), deep},
      {"65 objects", nested_objects(65), deep},
      {"100,000 arrays", nested(100000), deep},
      {"deep and broken", std::string(100000, '['), deep},
      {"broken", "{\"id\":", "invalid args for command `x`: the body is not JSON"},
      {"8 MiB and one byte", "\"" + std::string(kMaxJsonBodyBytes - 1, 'x') + "\"",
       "invalid args for command `x`: the body is larger than 8 MiB"},
      {"8 MiB", "\"" + std::string(kMaxJsonBodyBytes - 2, 'x') + "\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto raw = bytes(c.body);
    const CommandBody parsed = parse_command_body("x", raw);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.value.has_value(), c.error.empty());
  }
  EXPECT_EQ(parse_command_body("x", {}).value, nlohmann::json::object());
}

}  // namespace
}  // namespace lv
