// Reading a command's body: deep, oversized and broken bodies are refused before anything copies or
// prints them; bytes beside it reach 8 MiB, the Base64 text of which is larger than a JSON body may be.
#include "core/command_body.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "support/bytes.h"

namespace lv {
namespace {

using test::bytes_of;

// Balanced text whose innermost pair is empty: levels = 3 gives [[[]]], so the count is exactly
// the nesting depth.
std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(static_cast<std::size_t>(levels), open) + std::string(static_cast<std::size_t>(levels), close);
}
// Each level wraps the next as the value of key a, and the innermost holds the number 1: levels =
// 2 gives {"a":{"a":1}}. The number adds no level of its own, so 64 objects still fit the limit.
std::string nested_objects(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(static_cast<std::size_t>(levels), '}');
  return s;
}

TEST(CommandBody, RefusesDeepOversizedAndBrokenBodies) {
  // The same text is expected for 100,000 opening brackets that never close: depth is refused
  // before the missing ends are noticed.
  const std::string deep = "invalid args for command `x`: the body is nested deeper than 64 levels";
  struct Case {
    std::string what, body, error;
  };
  // The two quotes count towards the size. With kMaxJsonBodyBytes - 2 letters the body is exactly
  // at the limit and passes; one letter more makes it one byte too large.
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
    const auto raw = bytes_of(c.body);
    const CommandBody parsed = parse_command_body("x", raw);
    EXPECT_EQ(parsed.error, c.error);
    // A body has either a value or an error, not both and not neither.
    EXPECT_EQ(parsed.value.has_value(), c.error.empty());
  }
  // No bytes at all read as an empty object, so a command without arguments need not send {}.
  EXPECT_EQ(parse_command_body("x", {}).value, nlohmann::json::object());
}

TEST(CommandBody, TakesByteFieldsUpTo8MiBBesideTheJsonBody) {
  const nlohmann::json args = {{"drive", "/media/u/LUMIBOOT"}};
  const std::string oversized = "invalid args for command `x`: the bytes are larger than 8 MiB";
  // 8388608 bytes become 2796203 groups of four characters, 11184812 in all, so the text alone
  // passes 8 MiB while the bytes do not.
  const Bytes full(kMaxCommandBytes, 0xA5);
  struct Case {
    std::string what;
    nlohmann::json body;
    std::vector<ByteField> fields;
    std::string error;
  };
  // The limit holds for the sum of the fields: 4 MiB twice passes, one byte more in the second
  // fails. The run of exclamation marks is no Base64, yet the answer is the size error, so its
  // length is judged first: 2796204 groups stand for at least 8388610 bytes, two past the limit.
  const std::vector<Case> cases = {
      {"8 MiB, more text than a JSON body may hold", args, {{"data", encode_base64(full)}}, ""},
      {"two fields of 4 MiB",
       args,
       {{"a", encode_base64(Bytes(kMaxCommandBytes / 2, 1))}, {"b", encode_base64(Bytes(kMaxCommandBytes / 2, 2))}},
       ""},
      {"8 MiB and one byte", args, {{"data", encode_base64(Bytes(kMaxCommandBytes + 1, 0))}}, oversized},
      {"two fields past 8 MiB together",
       args,
       {{"a", encode_base64(Bytes(kMaxCommandBytes / 2, 1))}, {"b", encode_base64(Bytes(kMaxCommandBytes / 2 + 1, 2))}},
       oversized},
      {"text past the limit, counted before decoding",
       args,
       {{"data", std::string((kMaxCommandBytes / 3 + 2) * 4, '!')}},
       oversized},
      {"not Base64", args, {{"data", "AQ="}}, "invalid args `data` for command `x`: the bytes are not Base64"},
      {"a key sent twice",
       {{"data", nlohmann::json::array({1})}},
       {{"data", "AQ=="}},
       "invalid args `data` for command `x`: sent both as JSON and as bytes"},
      {"a body that is no object",
       nlohmann::json::array(),
       {{"data", "AQ=="}},
       "invalid args for command `x`: byte fields need a JSON object body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandBody added = add_byte_fields("x", c.body, c.fields);
    EXPECT_EQ(added.error, c.error);
    ASSERT_EQ(added.value.has_value(), c.error.empty());
    if (!added.value) continue;
    EXPECT_EQ(added.value->at("drive"), "/media/u/LUMIBOOT");
    // The decoded fields sit in the object as binary values, under their own keys beside the JSON
    // arguments.
    for (const auto& field : c.fields) EXPECT_TRUE(added.value->at(field.key).is_binary());
  }
  nlohmann::json added = *add_byte_fields("x", args, {{"data", encode_base64(full)}}).value;
  EXPECT_EQ(take_byte_arg(added.at("data")), full);
  EXPECT_EQ(add_byte_fields("x", args, {}).value, args);
}

TEST(CommandBody, TakesAWholeByteBodyUpTo8MiB) {
  const Bytes full(kMaxCommandBytes, 7);
  EXPECT_EQ(decode_byte_body("x", encode_base64(full)).bytes, full);
  EXPECT_EQ(decode_byte_body("x", encode_base64(Bytes(kMaxCommandBytes + 1, 7))).error,
            "invalid args for command `x`: the bytes are larger than 8 MiB");
  EXPECT_EQ(decode_byte_body("x", std::string((kMaxCommandBytes / 3 + 2) * 4, '!')).error,
            "invalid args for command `x`: the bytes are larger than 8 MiB");
  // AQ== would be the single byte 1; without its padding the text is refused.
  EXPECT_EQ(decode_byte_body("x", "AQ").error,
            "invalid args for command `x`: the body is neither JSON text nor Base64 bytes");
}

}  // namespace
}  // namespace lv
