/*
 * Finds running agents by reading /proc, and takes a pid from a JSON file. find_agent_processes
 * walks the numbered folders, keeps those the current user owns and lets agent_of_command_line
 * judge each command line. parent_of and runtime_file_pid are separate lookups that give nullopt
 * on missing or malformed input. Nothing is cached, so a result is a snapshot and a process may
 * end while it is being looked at.
 */
#include "monitor_program/agent_processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lv::monitor_program {
namespace {

struct AgentMarks {
  std::string_view agent;
  std::string_view package;  // the folder of its npm package, for a script run by node
};
constexpr off_t kRuntimeFileLimit = off_t{64} * 1024;
constexpr std::array<AgentMarks, 3> kAgents = {
    {{"codex", "/@openai/codex/"}, {"claude", "/@anthropic-ai/claude-code/"}, {"qwen", "/@qwen-code/qwen-code/"}}};

std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// The program's base name decides first; under node or bun the script does, by its base name or
// its package folder. So node with /usr/lib/node_modules/@openai/codex/bin/codex.js gives "codex"
// through the folder, as the base name is codex.js.
std::string agent_of_command_line(std::string_view command_line) {
  std::array<std::string_view, 2> args{};
  for (std::size_t i = 0, at = 0; i < args.size() && at < command_line.size(); ++i) {
    // Without a closing NUL the argument runs to the end of the text; an argument that is absent
    // stays empty and matches no agent.
    const auto end = std::min(command_line.find('\0', at), command_line.size());
    args[i] = command_line.substr(at, end - at);
    at = end + 1;
  }
  for (const auto& marks : kAgents) {
    if (base_name(args[0]) == marks.agent) return std::string(marks.agent);
    const std::string_view runner = base_name(args[0]);
    if (runner == "node" || runner.starts_with("node") || runner == "bun") {
      if (base_name(args[1]) == marks.agent || args[1].find(marks.package) != std::string_view::npos)
        return std::string(marks.agent);
    }
  }
  return {};
}

std::vector<AgentProcess> find_agent_processes(const std::filesystem::path& proc) {
  std::vector<AgentProcess> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    // The whole name must parse as a number, which passes over entries such as "self".
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size()) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    const std::string agent = agent_of_command_line(read_all(it->path() / "cmdline"));
    if (agent.empty()) continue;
    std::error_code link_ec;
    const auto cwd = std::filesystem::read_symlink(it->path() / "cwd", link_ec);
    // An unreadable cwd link still leaves the process listed, with an empty folder.
    out.push_back({agent, pid, link_ec ? std::string() : cwd.string()});
  }
  return out;
}

std::optional<pid_t> parent_of(pid_t pid, const std::filesystem::path& proc) {
  const std::string stat = read_all(proc / std::to_string(pid) / "stat");
  // The command name is in parentheses and may hold anything: the fields resume after the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "42 (a) b) S 7 1" the text after the last parenthesis yields state S and parent 7.
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

std::optional<pid_t> runtime_file_pid(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  // Type and size are taken from the open descriptor, so they describe the very file that is read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kRuntimeFileLimit) {
    text.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = ::read(fd, text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  // Exceptions are off: empty or broken text gives a discarded value, which is no object.
  const auto info = nlohmann::json::parse(text, nullptr, false);
  if (!info.is_object()) return std::nullopt;
  const auto pid = info.find("pid");
  // The range is checked before the cast, as a larger number would be narrowed to some other
  // process's pid.
  if (pid == info.end() || !pid->is_number_integer() || pid->get<long long>() <= 0 ||
      pid->get<long long>() > std::numeric_limits<pid_t>::max())
    return std::nullopt;
  return static_cast<pid_t>(pid->get<long long>());
}

}  // namespace lv::monitor_program
