#pragma once
// A command's JSON body as the page sent it. Refused before anything copies or prints it: a body that
// is not JSON, is nested deeper than 64 levels (copying and printing recurse once per level), or is
// larger than 8 MiB.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lv {

inline constexpr std::size_t kMaxJsonBodyBytes = std::size_t{8} << 20;
inline constexpr int kMaxJsonBodyDepth = 64;

struct CommandBody {
  std::optional<nlohmann::json> value;  // an empty body reads as {}
  std::string error;                    // when there is no value
};

CommandBody parse_command_body(std::string_view command, std::span<const std::uint8_t> raw);

// The refusal of a body that grew past kMaxJsonBodyBytes while it was read.
std::string oversized_body_error(std::string_view command);

}  // namespace lv
