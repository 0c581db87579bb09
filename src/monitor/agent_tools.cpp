/*
 * Locates the agents' executables and npm, and builds the PATH texts used for searching and
 * launching. A lookup asks `which` first, with the application's own folders ahead of the
 * inherited PATH, then tests fixed places directly. The launch PATH adds those places, so what a
 * lookup finds a terminal can start too.
 */
#include "monitor/agent_tools.h"

#include <cstdlib>
#include <sstream>

#include "core/utf8_check.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;

// A dangling link or an unreadable path counts as absent; the error code overload keeps such
// errors from throwing.
bool exists_following_links(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The first non-empty trimmed line of `which name`, when that path exists.
std::optional<fs::path> which(const CliEnvironment& env, std::string_view name) {
  ChildRun run;
  run.argv = {"which", std::string(name)};
  run.time_limit = std::chrono::seconds(10);
  run.env = {{"PATH", tool_search_path(env)}};
  const ChildResult result = env.run(run);
  if (!result.succeeded()) return std::nullopt;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const auto trimmed = trim_unicode_white_space(line);
    if (trimmed.empty()) continue;
    const fs::path found{std::string(trimmed)};
    if (exists_following_links(found)) return found;
    // Only the first non-empty line is considered; if its path is gone, later lines are not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> tool_home() {
  for (const char* name : {"USERPROFILE", "HOME"})
    if (const char* value = std::getenv(name)) return fs::path(value);
  return std::nullopt;
}

std::vector<fs::path> candidate_folders() {
  std::vector<fs::path> folders;
  if (auto home = tool_home()) {
    folders.push_back(*home / ".local" / "bin");
    folders.push_back(*home / ".bun" / "bin");
  }
  for (const char* folder : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) folders.emplace_back(folder);
  return folders;
}

}  // namespace

// The result points into the constant table, so it stays valid and must not be freed.
const AgentTool* find_agent_tool(std::string_view harness) {
  for (const auto& tool : kAgentTools)
    if (tool.id == harness) return &tool;
  return nullptr;
}

std::optional<fs::path> portable_node_dir(const CliEnvironment& env) {
  if (!env.config_dir) return std::nullopt;
  return *env.config_dir / "node";
}

std::optional<fs::path> user_npm_prefix(const CliEnvironment& env) {
  if (!env.config_dir) return std::nullopt;
  return *env.config_dir / "npm-global";
}

// With configuration folder /c and PATH /usr/bin this gives
// /c/node/bin:/c/npm-global/bin:/usr/bin. Without a configuration folder only the inherited part
// remains.
std::string tool_search_path(const CliEnvironment& env) {
  std::string path;
  for (const auto& folder : {portable_node_dir(env), user_npm_prefix(env)})
    if (folder) path += (*folder / "bin").string() + ":";
  const char* inherited = std::getenv("PATH");
  path += inherited ? inherited : "/usr/local/bin:/usr/bin:/bin";
  return path;
}

std::string tool_lookup_path(const CliEnvironment& env) {
  std::string path = tool_search_path(env);
  // Colons on both ends make the test match whole entries, so /usr/bin is not mistaken for present
  // when the path holds only /usr/bin/extra.
  const std::string listed = ":" + path + ":";
  for (const auto& folder : candidate_folders())
    if (listed.find(":" + folder.string() + ":") == std::string::npos) path += ":" + folder.string();
  return path;
}

std::optional<fs::path> find_bin(const CliEnvironment& env, std::string_view name) {
  if (auto found = which(env, name)) return found;
  for (const auto& folder : candidate_folders())
    if (exists_following_links(folder / name)) return folder / name;
  return std::nullopt;
}

std::optional<fs::path> find_npm(const CliEnvironment& env) {
  for (const char* name : {"npm.cmd", "npm"})
    if (auto found = which(env, name)) return found;
  // A direct check still finds the portable npm when `which` is unavailable or fails.
  if (auto portable = portable_node_dir(env); portable && exists_following_links(*portable / "bin" / "npm"))
    return *portable / "bin" / "npm";
  return std::nullopt;
}

std::string path_text(const fs::path& p) { return utf8_lossy(p.native()); }

}  // namespace lv::monitor
