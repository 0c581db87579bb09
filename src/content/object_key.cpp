/*
 * Validates object keys and builds https URLs from them. oss_url runs the same check as
 * validate_oss_key before encoding, so a refused key never becomes a URL; the host is inserted as
 * given.
 */
#include "content/object_key.h"

namespace lv::content {
namespace {

constexpr const char* kInvalidKey = "Invalid OSS object key";

// Empty segments are refused along with the dot ones, so "a//b", "a/" and "a/../b" fail while
// "a/..b" passes.
bool segments_are_plain(std::string_view key) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = key.find('/', start);
    const std::string_view segment =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool copied_verbatim(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

// Works byte by byte and keeps slashes, so "a b/c" becomes "a%20b/c". A percent sign is encoded
// too: "%2e" becomes "%252e" and cannot turn into a dot when decoded once.
std::string percent_encode(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (copied_verbatim(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

bool key_is_plain(std::string_view key, std::size_t max) {
  // The length is counted in bytes before encoding, so the URL can be longer than `max`.
  if (key.empty() || key.size() > max) return false;
  if (key.front() == '/') return false;
  for (char forbidden : {'\\', ':', '?', '#', '\0'})
    if (key.find(forbidden) != std::string_view::npos) return false;
  return segments_are_plain(key);
}

}  // namespace

Result<void> validate_oss_key(std::string_view key, std::size_t max) {
  if (!key_is_plain(key, max)) return Result<void>::failure(kInvalidKey);
  return Result<void>::success();
}

Result<std::string> oss_url(std::string_view key, std::string_view host) {
  if (auto valid = validate_oss_key(key, kMaxObjectKeyBytes); !valid.ok()) return failure_of<std::string>(valid);
  std::string url = "https://";
  url.append(host).append("/").append(percent_encode(key));
  return Result<std::string>::success(std::move(url));
}

}  // namespace lv::content
