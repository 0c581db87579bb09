#pragma once
// The agents' running processes, found in /proc, so that a quiet session can be told from a gone one and
// the terminal running a session can be found.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::monitor_program {

struct AgentProcess {
  std::string agent;  // "codex", "claude" or "qwen"
  pid_t pid = 0;
  std::string cwd;
};

// Which agent a command line (its arguments, NUL-separated as /proc gives them) runs, or empty.
std::string agent_of_command_line(std::string_view command_line);

// Every process of the current user that runs one of the agents.
std::vector<AgentProcess> find_agent_processes(const std::filesystem::path& proc = "/proc");

// The parent of a process, or none when it is gone.
std::optional<pid_t> parent_of(pid_t pid, const std::filesystem::path& proc = "/proc");

// The pid a Qwen Code live-process file (`*.runtime.json`) names. Read like a session file: not through a
// link, never waiting on a FIFO, a regular file of at most 64 KiB; none otherwise.
std::optional<pid_t> runtime_file_pid(const std::filesystem::path& file);

}  // namespace lv::monitor_program
