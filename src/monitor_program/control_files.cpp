#include "monitor_program/control_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lv::monitor_program {
namespace {

constexpr std::array<std::string_view, 9> kModes = {"auto",     "codex", "workbuddy", "claude", "zcode",
                                                    "deepseek", "trae",  "qwen",      "off"};
constexpr std::size_t kControlFileLimit = std::size_t{64} * 1024;

std::string read_small_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(kControlFileLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string read_mode(const std::filesystem::path& file) {
  std::string word(trim(read_small_file(file)));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(kModes.begin(), kModes.end(), word) != kModes.end() ? word : std::string("codex");
}

std::map<int, std::string> read_layer_map(const std::filesystem::path& file) {
  std::map<int, std::string> out;
  const auto doc = nlohmann::json::parse(read_small_file(file), nullptr, false);
  if (!doc.is_object() || !doc.contains("mapping") || !doc["mapping"].is_object()) return out;
  for (const auto& [key, value] : doc["mapping"].items()) {
    if (!value.is_string() || key.empty() || key.size() > 2 ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int layer = std::stoi(key);
    if (layer <= 31) out[layer] = value.get<std::string>();
  }
  return out;
}

std::vector<int> read_slot_lines(const std::filesystem::path& file, TailPosition& position) {
  std::vector<int> slots;
  const auto on_line = [&](std::string_view line) {
    line = trim(line);
    if (line.size() == 3 && line.starts_with("K:") && line[2] >= '1' && line[2] <= '4') slots.push_back(line[2] - '0');
  };
  for (;;) {
    const TailRead read = read_new_lines(file, position, on_line, [](std::string_view) {});
    if (!read.more && !read.restarted) break;
  }
  return slots;
}

TailPosition end_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  TailPosition p;
  p.device = static_cast<std::uint64_t>(st.st_dev);
  p.inode = static_cast<std::uint64_t>(st.st_ino);
  p.offset = static_cast<std::uint64_t>(st.st_size);
  return p;
}

}  // namespace lv::monitor_program
