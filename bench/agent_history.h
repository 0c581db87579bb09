#pragma once
// A heavy user's agent history, written the way Codex, Claude Code and Qwen Code write their session files:
// about 9,000 files and 3.4 GB at scale 1, most bytes in the largest tenth (up to 100 MB a file), Claude the
// most files, Codex the most bytes, with forks, sub-agents, side chains and archives (some compressed) among
// them. The same scale always gives the same files, so a history once written is used again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::bench {

struct AgentHistory {
  std::filesystem::path home;                // the HOME the agents wrote under
  std::vector<std::filesystem::path> files;  // every file the agents wrote, largest first
  std::uint64_t disk_bytes = 0;              // what the files take, compressed archives as they are
  std::uint64_t line_bytes = 0;              // what their lines take, compressed archives unpacked
  double top_tenth_share = 0;                // the part of the bytes in the largest tenth of the files
  std::string counts;                        // files per agent and kind, for the report
};

// The history at `scale` (1 = the heavy user) in `folder`, written there first unless already complete.
// An empty `error` means it is ready.
AgentHistory agent_history(const std::filesystem::path& folder, double scale, std::string& error);

}  // namespace lv::bench
