#pragma once
// What the Node.js distribution answers: its release index and a release's SHA-256 list, read as
// outside text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::monitor {

inline constexpr std::size_t kNodeIndexLimit = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kNodeChecksumsLimit = std::size_t{1024} * 1024;
inline constexpr std::size_t kNodeArchiveLimit = std::size_t{256} * 1024 * 1024;
// The longest version text read; the distribution's are a dozen characters.
inline constexpr std::size_t kNodeVersionMax = 64;

// The version of the first release whose "lts" is a text, when it is "v" and dotted digits of at most
// kNodeVersionMax characters; the parser's text when the index is not JSON.
Result<std::optional<std::string>> lts_version(std::string_view index_json);

std::string node_archive_name(const std::string& version);

// The lower-cased first field of the first line whose second field is `archive_name`.
std::optional<std::string> expected_checksum(std::string_view shasums, std::string_view archive_name);

}  // namespace lv::monitor
