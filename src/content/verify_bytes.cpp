/*
 * Compares the data's SHA-256 with an expected hex text, ignoring white space around that text and
 * the case of its letters.
 */
#include "content/verify_bytes.h"

#include <algorithm>

#include "core/sha256.h"
#include "core/utf8_check.h"

namespace lv::content {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result<void> verify_bytes(std::span<const std::uint8_t> data, std::string_view expected) {
  const std::string_view hash = trim_unicode_white_space(expected);
  if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), is_hex_digit))
    return Result<void>::failure("A valid SHA-256 is required");
  const std::string actual = sha256_hex(sha256_digest(data));
  // Just the expected side is lower-cased, so this relies on sha256_hex giving lower-case digits;
  // the length check above limits the walk to 64 characters.
  const bool equal =
      std::equal(hash.begin(), hash.end(), actual.begin(), [](char a, char b) { return ascii_lower(a) == b; });
  if (!equal) return Result<void>::failure("SHA-256 mismatch");
  return Result<void>::success();
}

}  // namespace lv::content
