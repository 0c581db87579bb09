#pragma once
// A command's body as the page sent it. Refused before anything copies or prints it: a JSON body that
// is not JSON, is nested deeper than 64 levels (copying and printing recurse once per level), or is
// larger than 8 MiB; bytes that are not canonical Base64 or decode to more than 8 MiB.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bounded_json.h"
#include "core/json_args.h"

namespace lv {

inline constexpr std::size_t kMaxJsonBodyBytes = std::size_t{8} << 20;
inline constexpr int kMaxJsonBodyDepth = kMaxJsonDepth;

struct CommandBody {
  std::optional<nlohmann::json> value;  // an empty body reads as {}
  std::string error;                    // when there is no value
};

CommandBody parse_command_body(std::string_view command, std::span<const std::uint8_t> raw);

// The refusal of a body that grew past kMaxJsonBodyBytes while it was read.
std::string oversized_body_error(std::string_view command);

// Bytes travel as Base64 text: a whole byte body, or byte fields beside a JSON body. One command's bytes
// may reach 8 MiB, the largest firmware image the store may send, so their text may be a third larger
// than a JSON body; the bytes a text stands for are counted before anything decodes it.
inline constexpr std::size_t kMaxCommandBytes = std::size_t{8} << 20;

struct ByteBody {
  std::optional<Bytes> bytes;
  std::string error;  // when there are no bytes
};

// A whole body sent as Base64 bytes.
ByteBody decode_byte_body(std::string_view command, std::string_view base64);

// One argument sent as Base64 bytes beside the JSON body.
struct ByteField {
  std::string key;
  std::string base64;
};

// The JSON body with each byte field added as a binary value under its key, which ByteArray arguments
// take as they take an array of numbers. The body must be an object that does not hold the key itself.
CommandBody add_byte_fields(std::string_view command, nlohmann::json body, const std::vector<ByteField>& fields);

}  // namespace lv
