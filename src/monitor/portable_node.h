#pragma once
// The private Node.js installed into the configuration folder when no npm exists: the newest LTS
// release of the distribution, checked against its official SHA-256 list before it is unpacked.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "monitor/agent_tools.h"

namespace lv::monitor {

inline constexpr std::size_t kNodeIndexLimit = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kNodeChecksumsLimit = std::size_t{1024} * 1024;
inline constexpr std::size_t kNodeArchiveLimit = std::size_t{256} * 1024 * 1024;

// The version of the first release whose "lts" is a text, when it is "v" and dotted digits; the parser's
// text when the index is not JSON.
Result<std::optional<std::string>> lts_version(std::string_view index_json);

std::string node_archive_name(const std::string& version);

// The lower-cased first field of the first line whose second field is `archive_name`.
std::optional<std::string> expected_checksum(std::string_view shasums, std::string_view archive_name);

// Downloads, verifies and installs the portable Node unless its bin/node exists. Nothing of a failed
// attempt is left behind: the download folder always goes, a portable folder made by it as well.
Result<void> ensure_portable_node(const CliEnvironment& env);

}  // namespace lv::monitor
