// Canonical Base64, SHA-256 hex and the UTF-8 check.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/sha256.h"
#include "core/utf8_check.h"
#include "support/bytes.h"
#include "support/result_text.h"

namespace lv {
namespace {

using test::bytes_of;

TEST(Base64Canonical, DecodesOnlyTheOneCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  // Zg== is 'f': 25 and 32 give the bits 011001 100000, of which the last four are left over. Zh==
  // ends in 33, 100001, and would give the same 'f' with 0001 left over, so it is refused.
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"Zg", std::nullopt},  // padding missing
      {"Zm8", std::nullopt},
      {"Zh==", std::nullopt},  // unused bits not zero
      {"Zm9=", std::nullopt},
      {"-_-_", std::nullopt},       // URL-safe alphabet
      {"Zm9v YmFy", std::nullopt},  // inner white space
      {"Zm9v\nYmFy", std::nullopt},
      {" Zm9v", std::nullopt},
      {"Zg=a", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zm9v", std::nullopt},  // padding inside
      {"Zm9vY", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = decode_base64_canonical(c.text);
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded);
      // Encoding the bytes gives back the very text they came from, so no two accepted texts share
      // a meaning.
      EXPECT_EQ(encode_base64(*decoded), c.text);
    }
  }
}

TEST(Base64Canonical, RoundTripsEveryLength) {
  // Starts empty and grows by a byte per round, so lengths 0 to 69 pass through each of the three
  // padding forms many times.
  Bytes data;
  for (int n = 0; n < 70; ++n) {
    const std::string text = encode_base64(data);
    const auto back = decode_base64_canonical(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, data);
    // 37 is odd, so no byte value repeats in this run: 11, 48, 85 and on, wrapping to 14 at n = 7.
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

TEST(Sha256Hex, IsLowerCaseHexOfTheDigest) {
  EXPECT_EQ(sha256_hex(sha256_digest({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(sha256_digest(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Each byte takes two digits, with leading zeros kept: 0x00 and 0x0f give 000f.
  const Bytes raw = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(sha256_hex(raw), "000fa0ff");
}

TEST(Utf8Check, DescribesTheFirstFault) {
  struct Case {
    std::string input;
    const char* error;  // nullptr: valid
  };
  // The length in the message is that of the well-formed beginning of the faulty sequence, at
  // least one byte: e4 b8 before x counts 2. After e0 a byte of 80 is not allowed, so only e0
  // counts. Where the input merely stops inside a sequence, the text says incomplete and gives no
  // length.
  const Case cases[] = {
      {"plain", nullptr},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", nullptr},
      {"", nullptr},
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},       // overlong lead
      {"a\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},  // overlong three-byte form
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // surrogate
      {"\xe4\xb8x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"xy\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 2"},
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"ok\xe4\xb8", "incomplete utf-8 byte sequence from index 2"},
      {"\xf0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto error = test::error_text(validate_utf8(bytes_of(c.input)));
    if (!c.error) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, c.error);
    }
  }
}

TEST(Utf8Check, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n abc \n"), "abc");
  // The literal is split because the hexadecimal escape would otherwise take in the letter a that
  // follows.
  EXPECT_EQ(trim_unicode_white_space("\xe3\x80\x80"
                                     "a b\xc2\xa0"),
            "a b");  // ideographic and no-break space
  EXPECT_EQ(trim_unicode_white_space("\xe2\x80\x8b"
                                     "a"),
            "\xe2\x80\x8b"
            "a");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_white_space("   "), "");
}

TEST(Utf8Check, LossyConversionReplacesEachIllFormedPart) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xef\xbf\xbd";
  // A beginning that could still have become a character is replaced once, so e6 96 gives one
  // mark. ed may only be followed by 80 to 9f, so in ed a0 80 the three bytes fail one by one and
  // give three.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain 文字", "plain 文字"},
      {"a\xff"
       "b",
       "a" + r + "b"},
      {"\xe6\x96", r},  // a cut-off sequence counts once
      {"\xe6\x96x", r + "x"},
      {"\xc0\xaf", r + r},          // overlong form: no valid prefix
      {"\xed\xa0\x80", r + r + r},  // surrogate
      {"\xf0\x9f\x98\x80\x80", "\xf0\x9f\x98\x80" + r},
      {"", ""},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(utf8_lossy(input), output) << input;
}

}  // namespace
}  // namespace lv
