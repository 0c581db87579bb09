#pragma once
// Reading command arguments from a page's JSON body with the exact texts the pages rely on.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/answer.h"
#include "core/result.h"

namespace lv {

using Bytes = std::vector<std::uint8_t>;

// What the page sent: a JSON value, or raw bytes when it passed a byte buffer.
using RequestBody = std::variant<json, Bytes>;

enum class ArgType { U64, U8, F64, Bool, Text, ByteArray, TextMap, Object };

struct ArgSpec {
  std::string_view key;  // camelCase, as the page sends it
  ArgType type;
  bool nullable = false;  // "a value or null": absent, null and a value are all accepted
};

// The reader's short description of a value, e.g. "boolean `true`" or "sequence".
std::string describe_value(const json& value);

// The full text of an argument that cannot be read: "invalid args `{key}` for command `{command}`: {reason}".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// Checks one JSON value against a type; fails with the reader's description of the mismatch.
Result<void> check_arg_value(const json& value, ArgType type);

// The bytes of a ByteArray argument, sent as bytes (taken over) or as an array of numbers.
Bytes take_byte_arg(json& value);

// Reads the listed arguments in order: every listed key (null for absent optional ones), or the full
// argument error text of the first failure.
Result<json> read_args(std::string_view command, const RequestBody& body, const std::vector<ArgSpec>& specs);

}  // namespace lv
