/*
 * Checks, repairs and trims UTF-8 text. validate_utf8 and utf8_lossy share the same rules:
 * sequence_width gives the length from the lead byte, second_byte_fits narrows the second byte and
 * is_continuation covers the rest. The first stops at the first fault and reports its position;
 * the second replaces each fault and goes on. Trimming compares whole encoded characters at both
 * ends.
 */
#include "core/utf8_check.h"

#include <fmt/format.h>

#include <algorithm>

namespace lv {
namespace {

// 0 marks a byte that cannot start a sequence: a continuation byte, 0xC0 or 0xC1, which could only
// begin overlong forms, or anything above 0xF4.
int sequence_width(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The second byte's range depends on the lead byte: this rules out overlong forms,
// surrogates and code points past U+10FFFF.
bool second_byte_fits(std::uint8_t lead, std::uint8_t b) {
  // For example, ED A0 would start the surrogate U+D800, and F4 90 would start U+110000.
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return is_continuation(b);
  }
}

// Code points with the Unicode White_Space property, in their UTF-8 form.
constexpr std::string_view kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

std::size_t white_space_prefix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

std::size_t white_space_suffix(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.ends_with(space)) return space.size();
  return 0;
}

}  // namespace

// Strips one character per pass until none matches; the result is a view into the caller's text
// and lives no longer than it.
std::string_view trim_unicode_white_space(std::string_view text) {
  while (std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

Result<void> validate_utf8(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = bytes[i];
    const int width = sequence_width(lead);
    if (width == 1) {
      ++i;
      continue;
    }
    const auto invalid = [i](int length) {
      return Result<void>::failure(fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, i));
    };
    if (width == 0) return invalid(1);
    for (int k = 1; k < width; ++k) {
      // Running out of input is reported apart from a bad byte: E2 82 at the end is incomplete,
      // while E2 82 41 is an invalid sequence of 2 bytes, the ones that fit.
      if (i + k >= n) return Result<void>::failure(fmt::format("incomplete utf-8 byte sequence from index {}", i));
      const std::uint8_t b = bytes[i + k];
      if (!(k == 1 ? second_byte_fits(lead, b) : is_continuation(b))) return invalid(k);
    }
    i += static_cast<std::size_t>(width);
  }
  return Result<void>::success();
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const int width = sequence_width(lead);
    int valid = width == 0 ? 0 : 1;  // bytes of the sequence that fit so far
    while (valid > 0 && valid < width && i + valid < text.size()) {
      const auto b = static_cast<std::uint8_t>(text[i + valid]);
      if (!(valid == 1 ? second_byte_fits(lead, b) : is_continuation(b))) break;
      ++valid;
    }
    if (width > 0 && valid == width) {
      out.append(text.substr(i, static_cast<std::size_t>(width)));
      i += static_cast<std::size_t>(width);
    } else {
      out.append("\uFFFD");
      // Skips only the bytes that fitted, at least one, so the byte that broke the sequence is
      // read afresh: E2 82 41 becomes one U+FFFD followed by A.
      i += static_cast<std::size_t>(std::max(valid, 1));
    }
  }
  return out;
}

}  // namespace lv
