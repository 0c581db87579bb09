#include "core/command_body.h"

#include <fmt/format.h>

#include "core/base64.h"

namespace lv {

using nlohmann::json;

std::string oversized_body_error(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the body is larger than 8 MiB", command);
}

CommandBody parse_command_body(std::string_view command, std::span<const std::uint8_t> raw) {
  if (raw.empty()) return {json::object(), {}};
  if (raw.size() > kMaxJsonBodyBytes) return {std::nullopt, oversized_body_error(command)};
  // The parser itself keeps its levels on the heap; a value deeper than the limit is never stored.
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonBodyDepth) too_deep = true;  // depth counts the levels around it
    return !too_deep;
  };
  json parsed = json::parse(raw.begin(), raw.end(), limit_depth, false);
  if (too_deep)
    return {std::nullopt, fmt::format("invalid args for command `{}`: the body is nested deeper than {} levels",
                                      command, kMaxJsonBodyDepth)};
  if (parsed.is_discarded())
    return {std::nullopt, fmt::format("invalid args for command `{}`: the body is not JSON", command)};
  return {std::move(parsed), {}};
}

namespace {

std::string oversized_bytes_error(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the bytes are larger than 8 MiB", command);
}

// The number of bytes Base64 text of this length and padding stands for; text that is not Base64 fails
// to decode later.
std::size_t base64_bytes(std::string_view text) {
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const std::size_t groups = text.size() / 4 * 3;
  return groups > padding ? groups - padding : 0;
}

}  // namespace

ByteBody decode_byte_body(std::string_view command, std::string_view base64) {
  if (base64_bytes(base64) > kMaxCommandBytes) return {std::nullopt, oversized_bytes_error(command)};
  auto decoded = decode_base64_canonical(base64);
  if (!decoded)
    return {std::nullopt,
            fmt::format("invalid args for command `{}`: the body is neither JSON text nor Base64 bytes", command)};
  return {std::move(*decoded), {}};
}

CommandBody add_byte_fields(std::string_view command, json body, const std::vector<ByteField>& fields) {
  if (fields.empty()) return {std::move(body), {}};
  if (!body.is_object())
    return {std::nullopt, fmt::format("invalid args for command `{}`: byte fields need a JSON object body", command)};
  std::size_t bytes = 0;
  for (const auto& field : fields) bytes += base64_bytes(field.base64);
  if (bytes > kMaxCommandBytes) return {std::nullopt, oversized_bytes_error(command)};
  for (const auto& field : fields) {
    if (body.contains(field.key))
      return {std::nullopt, argument_error(command, field.key, "sent both as JSON and as bytes")};
    auto decoded = decode_base64_canonical(field.base64);
    if (!decoded) return {std::nullopt, argument_error(command, field.key, "the bytes are not Base64")};
    body[field.key] = json::binary(std::move(*decoded));
  }
  return {std::move(body), {}};
}

}  // namespace lv
