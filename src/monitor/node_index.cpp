/*
 * Reads the two texts that choose and verify a Node.js download: the release index gives the
 * version, and the checksum list gives the expected hash for the archive name built from it.
 * Absence is answered by an empty optional, apart from the failure kept for an index that does not
 * parse.
 */
#include "monitor/node_index.h"

#include <fmt/format.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace lv::monitor {

Result<std::optional<std::string>> lts_version(std::string_view index_json) {
  using R = Result<std::optional<std::string>>;
  nlohmann::json index;
  try {
    index = nlohmann::json::parse(index_json);
  } catch (const nlohmann::json::exception& e) {
    return R::failure(e.what());
  }
  if (!index.is_array()) return R::success(std::nullopt);
  for (const auto& release : index) {
    // A release without long-term support carries false here instead of a name, so the type test
    // is what selects.
    if (!release.is_object() || !release.contains("lts") || !release["lts"].is_string()) continue;
    const auto& version = release.value("version", nlohmann::json());
    // The version names a URL and a folder: nothing but "v" and dotted digits may reach either. The
    // length comes first, since the pattern's matcher recurses once per character.
    static const std::regex dotted_digits("v[0-9]+(\\.[0-9]+)*");
    // The first LTS release decides; a bad version ends the search instead of moving on to the
    // next. "v22.11.0" passes, "v22.11.0-rc.1" gives none.
    if (!version.is_string() || version.get_ref<const std::string&>().size() > kNodeVersionMax ||
        !std::regex_match(version.get<std::string>(), dotted_digits))
      return R::success(std::nullopt);
    return R::success(version.get<std::string>());
  }
  return R::success(std::nullopt);
}

std::string node_archive_name(const std::string& version) { return fmt::format("node-{}-linux-x64.tar.gz", version); }

std::optional<std::string> expected_checksum(std::string_view shasums, std::string_view archive_name) {
  std::istringstream lines{std::string(shasums)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string sum, name;
    // The name must match whole, and lines with fewer than two fields are skipped.
    if (!(fields >> sum >> name) || name != archive_name) continue;
    for (auto& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sum;
  }
  return std::nullopt;
}

}  // namespace lv::monitor
