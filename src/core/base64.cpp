/*
 * Converts between bytes and canonical Base64. Decoding works on four characters at a time through
 * a lookup table built at compile time, while encoding is left to OpenSSL.
 */
#include "core/base64.h"

#include <openssl/evp.h>

#include <array>

namespace lv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> reverse_alphabet() {
  std::array<int, 256> table{};
  // -1 marks characters outside the alphabet. '=' is one of them, so padding anywhere but at the
  // very end is refused.
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr auto kValue = reverse_alphabet();

}  // namespace

std::optional<Bytes> decode_base64_canonical(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    const std::size_t letters = last ? 4 - padding : 4;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int v = 0;
      if (i < letters) {
        v = kValue[static_cast<unsigned char>(text[group + i])];
        if (v < 0) return std::nullopt;
      }
      // Padding positions shift in zeros, so a group fills 24 bits however many letters it has.
      bits = bits << 6 | static_cast<std::uint32_t>(v);
    }
    // Bits that fall between the last byte and the padding must be zero in the canonical form.
    if (padding == 1 && last && (bits & 0xFF) != 0) return std::nullopt;
    // "QQ==" gives 0x410000 and decodes to the byte 0x41; "QR==" gives 0x411000, whose leftover
    // bits are not zero, and is refused.
    if (padding == 2 && last && (bits & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (letters > 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (letters > 3) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> data) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, which the resize below
  // cuts off again.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace lv
