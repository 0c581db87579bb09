/*
 * Turns the layer map into the JSON text of the map file, and refuses the whole map at the first
 * bad entry. serialize_harness_mapping checks the size, then passes each key through
 * valid_layer_key and each value through normalised_agent_id before anything is written out.
 */
#include "monitor/harness_mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/utf8_check.h"

namespace lv::monitor {
namespace {

constexpr std::size_t kMaxEntries = 32;
constexpr int kHighestLayer = 31;
constexpr std::array<std::string_view, 6> kAgentIds = {"trae", "codex", "zcode", "claude", "deepseek", "workbuddy"};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which UTF-8 bytes can be in a plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool valid_layer_key(std::string_view key) {
  if (key == "+" || key == "-") return false;
  const std::string_view digits = key.starts_with('+') ? key.substr(1) : key;
  // Any text longer than two digits fails the round trip below, so it is refused before parsing.
  if (digits.empty() || digits.size() > 2) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // At most two digits are left here, so the parse can neither throw nor overflow.
  const int layer = std::stoi(std::string(digits));
  // The round trip refuses other spellings: "05" parses to 5, and "5" differs from "05"; "+5"
  // fails the same way.
  return layer <= kHighestLayer && std::to_string(layer) == key;
}

std::optional<std::string> normalised_agent_id(std::string_view value) {
  std::string id = ascii_lower(trim_unicode_white_space(value));
  if (std::find(kAgentIds.begin(), kAgentIds.end(), id) == kAgentIds.end()) return std::nullopt;
  return id;
}

Result<std::string> serialize_harness_mapping(const std::map<std::string, std::string>& mapping) {
  using R = Result<std::string>;
  if (mapping.empty()) return R::failure("层映射尚未就绪");
  if (mapping.size() > kMaxEntries) return R::failure("层映射数量超过上限");
  nlohmann::json kept = nlohmann::json::object();  // keys kept in byte-wise order
  // The map is sorted by text, so "10" comes before "2" and the first error follows that order.
  // {"2":" Codex "} gives {"mapping":{"2":"codex"}}.
  for (const auto& [key, value] : mapping) {
    if (!valid_layer_key(key)) return R::failure("层号必须是 0 到 31 的十进制整数");
    auto id = normalised_agent_id(value);
    if (!id) return R::failure(fmt::format("未知的 harness：{}", ascii_lower(trim_unicode_white_space(value))));
    kept[key] = *id;
  }
  return R::success(nlohmann::json{{"mapping", kept}}.dump());
}

}  // namespace lv::monitor
