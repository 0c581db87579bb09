/*
 * Reads the small files that steer the monitor. The mode word and the layer map pass through one
 * bounded read that does not wait, and are parsed afresh at each call, so nothing is remembered
 * between calls. Slot lines are followed instead through a position the caller owns and passes in
 * again. Unknown content becomes a default or is left out, while `problem` speaks of opening and
 * reading alone.
 */
#include "monitor_program/control_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/bounded_json.h"

namespace lv::monitor_program {
namespace {

constexpr std::array<std::string_view, 9> kModes = {"auto",     "codex", "workbuddy", "claude", "zcode",
                                                    "deepseek", "trae",  "qwen",      "off"};
constexpr std::size_t kControlFileLimit = std::size_t{64} * 1024;

}  // namespace

std::string read_regular_file(const std::filesystem::path& file, std::size_t limit, std::string& problem) {
  problem.clear();
  // O_NOFOLLOW makes a link as the last path part fail with ELOOP, and O_NONBLOCK keeps the open
  // from waiting for a FIFO's writer. The kind is then checked on the open descriptor, so the file
  // tested is the file read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP)
      problem = "a link, not a regular file";
    else if (errno != ENOENT)
      problem = std::strerror(errno);
    return {};
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else {
    // The size is taken once: 100 KiB under a 64 KiB limit gives 65536 bytes, and growth during
    // the read is ignored. If the file shrinks or a read fails, the bytes already got are still
    // returned.
    text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(st.st_size))));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return text;
}

namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string read_mode(const std::filesystem::path& file, std::string& problem) {
  std::string word(trim(read_regular_file(file, kControlFileLimit, problem)));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  // The whole trimmed text must be one known word: " QWEN\n" gives "qwen", but "qwen off" gives
  // "codex".
  return std::find(kModes.begin(), kModes.end(), word) != kModes.end() ? word : std::string("codex");
}

std::map<int, std::string> read_layer_map(const std::filesystem::path& file, std::string& problem) {
  std::map<int, std::string> out;
  const std::string text = read_regular_file(file, kControlFileLimit, problem);
  const BoundedJson parsed = parse_bounded_json(text);
  if (!parsed.value) return out;
  const nlohmann::json& doc = *parsed.value;
  if (!doc.is_object() || !doc.contains("mapping") || !doc["mapping"].is_object()) return out;
  for (const auto& [key, value] : doc["mapping"].items()) {
    // One or two digits keep std::stoi from throwing. "07" and "7" name the same layer, so the one
    // visited later wins; "32" passes here but is dropped below.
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
    // "K:3" with a trailing carriage return gives 3; "K:5" and "K:12" give nothing.
    if (line.size() == 3 && line.starts_with("K:") && line[2] >= '1' && line[2] <= '4') slots.push_back(line[2] - '0');
  };
  // A little at a time: what is left is read at the next look.
  TailLimits limits;
  limits.max_line = 256;
  limits.budget = std::uint64_t{1} << 20;
  if (read_new_lines(
          file, position, on_line, [](std::string_view) {}, limits)
          .restarted)
    read_new_lines(
        file, position, on_line, [](std::string_view) {}, limits);
  return slots;
}

TailPosition end_of(const std::filesystem::path& file) {
  struct stat st {};
  // lstat looks at a link itself, so a link gets the default position, as a missing file does.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  TailPosition p;
  p.device = static_cast<std::uint64_t>(st.st_dev);
  p.inode = static_cast<std::uint64_t>(st.st_ino);
  p.offset = static_cast<std::uint64_t>(st.st_size);
  return p;
}

}  // namespace lv::monitor_program
