// Object keys, store URLs and the SHA-256 check of downloads.
#include "content/object_key.h"

#include <gtest/gtest.h>

#include "content/verify_bytes.h"
#include "core/json_args.h"
#include "core/sha256.h"
#include "support/result_text.h"

namespace lv::content {
namespace {

TEST(ValidateOssKey, AppliesEveryRuleWithOneText) {
  struct Case {
    std::string key;
    std::size_t max;
    bool ok;
  };
  // The limit counts bytes, not characters, and is inclusive: five bytes pass at 5, six do not.
  // Dots are refused only as a whole segment, so "..a/b.json" is valid while "a/../b" is not. The
  // key with a zero byte needs its explicit length, or the string would end after "a".
  const Case cases[] = {
      {"", 10, false},
      {"abcde", 5, true},
      {"abcdef", 5, false},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, false},  // three characters, six bytes
      {"\xc3\xa9\xc3\xa9", 4, true},
      {"/a", 512, false},
      {"a/", 512, false},
      {"a//b", 512, false},
      {"a/./b", 512, false},
      {"a/../b", 512, false},
      {"./a", 512, false},
      {"..", 512, false},
      {"a\\b", 512, false},
      {"a:b", 512, false},
      {"a?b", 512, false},
      {"a#b", 512, false},
      {std::string("a\0b", 3), 512, false},
      {"..a/b.json", 512, true},
      {"a b.uf2", 512, true},
      {"Lumivorne/fw/latest.json", 512, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto error = lv::test::error_text(validate_oss_key(c.key, c.max));
    if (c.ok) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, "Invalid OSS object key");
    }
  }
}

TEST(OssUrl, EncodesTheKeyOnTheStoreHost) {
  struct Case {
    std::string key;
    const char* url;
  };
  // Slashes and the unreserved characters ~ - _ . stay as they are; other bytes become % and two
  // upper-case digits, one byte at a time, so the two-byte é turns into %C3%A9.
  const Case cases[] = {
      {"Lumivorne/fw/a b.uf2", "https://store.example/Lumivorne/fw/a%20b.uf2"},
      {"x/~-_.y", "https://store.example/x/~-_.y"},
      {"caf\xc3\xa9", "https://store.example/caf%C3%A9"},
      {"a+b=c&d%e", "https://store.example/a%2Bb%3Dc%26d%25e"},
  };
  for (const Case& c : cases) {
    auto url = oss_url(c.key, "store.example");
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url.value(), c.url);
  }
  // 512 bytes is the longest key accepted, and oss_url applies the key rules itself before
  // building a URL.
  EXPECT_TRUE(oss_url(std::string(512, 'k'), "store.example").ok());
  auto too_long = oss_url(std::string(513, 'k'), "store.example");
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "Invalid OSS object key");
  EXPECT_EQ(oss_url("a/../b", "store.example").error(), "Invalid OSS object key");
}

TEST(VerifyBytes, ChecksTheHashFormBeforeHashing) {
  const Bytes data = {'f', 'w'};
  const std::string hash = sha256_hex(sha256_digest(data));
  std::string upper = hash;
  // The cast to unsigned char is required: toupper is undefined for negative values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string empty_hash = sha256_hex(sha256_digest({}));

  struct Case {
    std::string expected;
    const Bytes* data;
    const char* error;  // nullptr: matches
  };
  const Bytes none;
  // White space around the hash is dropped, including the three-byte ideographic space, but not
  // inside it: the case with a blank in the middle still has 64 characters and is refused.
  // Malformed hashes must yield the form error, not "SHA-256 mismatch", which is kept for a
  // well-formed hash of other data.
  const Case cases[] = {
      {hash, &data, nullptr},
      {upper, &data, nullptr},
      {"  " + hash + " ", &data, nullptr},
      {hash + "\n", &data, nullptr},
      {"\xe3\x80\x80" + hash, &data, nullptr},
      {empty_hash, &none, nullptr},
      {empty_hash, &data, "SHA-256 mismatch"},
      {hash.substr(1), &none, "A valid SHA-256 is required"},
      {hash + "0", &none, "A valid SHA-256 is required"},
      {"g" + hash.substr(1), &none, "A valid SHA-256 is required"},
      {hash.substr(0, 32) + " " + hash.substr(33), &data, "A valid SHA-256 is required"},
      {"", &none, "A valid SHA-256 is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto error = lv::test::error_text(verify_bytes(*c.data, c.expected));
    if (!c.error) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, c.error);
    }
  }
}

}  // namespace
}  // namespace lv::content
