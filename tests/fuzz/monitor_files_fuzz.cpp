// The monitor program the whole way: a session file of any name and any lines, read, counted and saved;
// every file it writes is readable JSON with counts in range, and a restart from its state answers the same.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "monitor_program/monitor_core.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path& work_folder() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/lv-monitor-fuzz-XXXXXX";
    return fs::path(::mkdtemp(pattern));
  }();
  return folder;
}

json read_json(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return json::parse(in);  // throws, and so fails, on anything but JSON
}

void check_counts(const json& counts) {
  for (const auto& [agent, count] : counts.items())
    if (!count.is_number_integer() || count.get<long long>() < 0 ||
        count.get<long long>() > lv::monitor_program::kMaxTokens)
      std::abort();
}

lv::monitor_program::MonitorOptions options(const fs::path& home, const fs::path& folder) {
  lv::monitor_program::MonitorOptions o;
  o.folder = folder;
  const std::string h = home.string();
  o.env = [h](const char* name) { return std::string(name) == "HOME" ? h : std::string(); };
  o.processes = [] { return std::vector<lv::monitor_program::AgentProcess>{}; };
  o.raise = [](pid_t) { return lv::monitor_program::RaiseOutcome{false, ""}; };
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.empty()) return 0;
  // The first byte picks the agent, the first line is the file's name, the rest its lines.
  const int agent = static_cast<unsigned char>(text[0]) % 3;
  text.remove_prefix(1);
  const auto end = std::min(text.find('\n'), text.size());
  std::string name(text.substr(0, std::min<std::size_t>(end, 200)));
  text.remove_prefix(std::min(end + 1, text.size()));
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "s";

  const fs::path home = work_folder() / "home", folder = work_folder() / "monitor";
  std::error_code ec;
  fs::remove_all(work_folder() / "home", ec);
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const fs::path dir = agent == 0   ? home / ".codex/sessions/2026/05/01"
                       : agent == 1 ? home / ".claude/projects/-p"
                                    : home / ".qwen/projects/-p/chats";
  const std::string prefix = agent == 0 ? "rollout-" : "";
  const std::string suffix = agent == 0 && name.ends_with(".zst") ? "" : ".jsonl";
  fs::create_directories(dir);
  std::ofstream(dir / (prefix + name + suffix), std::ios::binary) << text;
  std::ofstream(folder / "harness_mode.txt") << (agent == 0 ? "codex" : agent == 1 ? "claude" : "qwen");

  json history;
  {
    lv::monitor_program::Monitor monitor(options(home, folder));
    monitor.step(true);
    monitor.save_state();
    history = monitor.answers()->harness_history;
    // As the service writes it.
    (void)json::parse(monitor.answers()->live.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  const json daily = read_json(folder / "daily.json");
  check_counts(daily.at("tokens"));
  check_counts(daily.at("tokens_new"));
  const json saved = read_json(folder / "daily_history.json");
  for (const auto& [day, counts] : saved.items()) check_counts(counts);
  if (saved != history) std::abort();
  lv::monitor_program::Monitor restarted(options(home, folder));
  if (restarted.answers()->harness_history != history) std::abort();
  restarted.step(true);
  if (restarted.answers()->harness_history != history) std::abort();
  return 0;
}
