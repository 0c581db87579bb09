/*
 * Turns what the page sent into a JSON value or bytes, or into an error text that names the
 * command. Sizes are checked before any parsing or decoding, so an oversized input costs no more
 * than a look at its length and ending. Byte fields are merged into an already parsed body as
 * binary values.
 */
#include "core/command_body.h"

#include <fmt/format.h>

#include "core/base64.h"
#include "core/bounded_json.h"

namespace lv {

using nlohmann::json;

std::string oversized_body_error(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the body is larger than 8 MiB", command);
}

CommandBody parse_command_body(std::string_view command, std::span<const std::uint8_t> raw) {
  if (raw.empty()) return {json::object(), {}};
  if (raw.size() > kMaxJsonBodyBytes) return {std::nullopt, oversized_body_error(command)};
  const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
  BoundedJson parsed = parse_bounded_json(text, kMaxJsonBodyDepth);
  if (parsed.too_deep)
    return {std::nullopt, fmt::format("invalid args for command `{}`: the body is nested deeper than {} levels",
                                      command, kMaxJsonBodyDepth)};
  if (!parsed.value) return {std::nullopt, fmt::format("invalid args for command `{}`: the body is not JSON", command)};
  return {std::move(parsed.value), {}};
}

namespace {

std::string oversized_bytes_error(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the bytes are larger than 8 MiB", command);
}

// The number of bytes Base64 text of this length and padding stands for; text that is not Base64 fails
// to decode later.
std::size_t base64_bytes(std::string_view text) {
  // "QUI=" has 4 characters and one '=', so it counts as 3 - 1 = 2 bytes.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const std::size_t groups = text.size() / 4 * 3;
  // A text such as "==" has no full group; the comparison keeps the unsigned subtraction from
  // wrapping around.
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
  // Without byte fields the body passes through unchanged, even when it is not an object.
  if (fields.empty()) return {std::move(body), {}};
  if (!body.is_object())
    return {std::nullopt, fmt::format("invalid args for command `{}`: byte fields need a JSON object body", command)};
  std::size_t bytes = 0;
  // The limit holds for the sum: two fields of 5 MiB each are refused although either alone would
  // pass.
  for (const auto& field : fields) bytes += base64_bytes(field.base64);
  if (bytes > kMaxCommandBytes) return {std::nullopt, oversized_bytes_error(command)};
  for (const auto& field : fields) {
    // Fields added earlier in this loop are in the body too, so a key listed twice among the byte
    // fields is refused here as well.
    if (body.contains(field.key))
      return {std::nullopt, argument_error(command, field.key, "sent both as JSON and as bytes")};
    auto decoded = decode_base64_canonical(field.base64);
    if (!decoded) return {std::nullopt, argument_error(command, field.key, "the bytes are not Base64")};
    body[field.key] = json::binary(std::move(*decoded));
  }
  return {std::move(body), {}};
}

}  // namespace lv
