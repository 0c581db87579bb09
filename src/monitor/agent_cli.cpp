/*
 * Reports which agent tools are installed, installs one through npm and opens a terminal on one.
 * Each request starts from the fixed tool table, so an unknown id ends in an error before any
 * process starts. Installing first looks for the tool, then for npm, fetches a portable Node if
 * npm is absent, and finally runs npm with a prefix the user can write to. The work waits for
 * child processes, so callers should be on a thread that may block.
 */
#include "monitor/agent_cli.h"

#include <fmt/format.h>
#include <unistd.h>

#include <sstream>

#include "core/utf8_check.h"
#include "monitor/portable_node.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;
using Text = Result<std::string>;

constexpr auto kNpmTimeLimit = std::chrono::minutes(15);
constexpr std::size_t kNpmErrorChars = 400;

// The first `count` characters (not bytes) of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  // `end` is a byte offset that moves one whole character per round. For "aé" and a count of 2 it
  // goes from 0 to 1 to 3, because é takes two bytes.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// A folder counts as writable when its first existing ancestor is a folder this user may write.
bool writable_folder(fs::path p) {
  // A prefix that does not exist yet is judged by its nearest existing parent, since npm would
  // have to create it there. The root is its own parent, which ends the climb.
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) return false;
    p = p.parent_path();
  }
  return fs::is_directory(p, ec) && ::access(p.c_str(), W_OK) == 0;
}

// npm's global prefix, or the per-user one when that is not writable (or npm does not say).
std::optional<fs::path> prefix_override(const CliEnvironment& env, const fs::path& npm) {
  // Returning nothing means npm keeps its own prefix. That also happens when the system prefix is
  // unusable but there is no configuration folder to hold a per-user one.
  ChildRun run;
  run.argv = {npm.string(), "prefix", "-g"};
  run.env = {{"PATH", tool_search_path(env)}};
  run.time_limit = std::chrono::seconds(60);
  const ChildResult result = env.run(run);
  const auto global = result.succeeded() ? trim_unicode_white_space(result.out) : std::string_view();
  if (!global.empty() && writable_folder(fs::path(std::string(global)))) return std::nullopt;
  return user_npm_prefix(env);
}

// The search path puts the portable Node first, so npm, itself a Node script, can find its
// interpreter. A package placed under the per-user prefix is found later because that prefix's bin
// is on the same path. The --ignore-scripts option stops packages from running their own install
// scripts.
Text run_npm_install(const CliEnvironment& env, const fs::path& npm, const AgentTool& tool) {
  ChildRun run;
  run.argv = {npm.string(), "install", "-g", "--ignore-scripts", std::string(tool.npm_package)};
  run.env = {{"PATH", tool_search_path(env)}};
  if (auto prefix = prefix_override(env, npm)) run.env.emplace_back("NPM_CONFIG_PREFIX", prefix->string());
  run.time_limit = kNpmTimeLimit;
  const ChildResult result = env.run(run);
  if (!result.started) return Text::failure(fmt::format("调用 npm 失败：{}", result.start_error));
  if (result.exit_code == 0)
    return Text::success(fmt::format("{} 安装完成，请点「打开终端」完成首次登录", tool.display_name));
  // Ill-formed bytes are replaced before cutting, because the cut relies on valid UTF-8 to count
  // characters.
  return Text::failure(fmt::format("npm 安装失败：{}", first_characters(utf8_lossy(result.err), kNpmErrorChars)));
}

}  // namespace

nlohmann::ordered_json to_json(const CliStatus& s) {
  nlohmann::ordered_json j;
  j["id"] = s.id;
  j["installed"] = s.installed;
  // The key stays present with null when the tool was not found, so each row has the same shape.
  j["path"] = s.path ? nlohmann::ordered_json(*s.path) : nlohmann::ordered_json(nullptr);
  j["npm_ready"] = s.npm_ready;
  j["note"] = s.note;
  return j;
}

std::vector<CliStatus> cli_status_blocking(const CliEnvironment& env) {
  // Looked up once for the whole list, since it can start child processes and the answer is the
  // same for each row.
  const bool npm_ready = find_npm(env).has_value();
  std::vector<CliStatus> rows;
  for (const auto& tool : kAgentTools) {
    const auto found = find_bin(env, tool.executable);
    rows.push_back({std::string(tool.id), found.has_value(), found ? std::optional(path_text(*found)) : std::nullopt,
                    npm_ready, npm_ready ? std::string() : std::string(kNoNpmNote)});
  }
  return rows;
}

Text cli_install_blocking(const CliEnvironment& env, std::string_view harness) {
  const AgentTool* tool = find_agent_tool(harness);
  if (!tool) return Text::failure(fmt::format("未知 harness：{}", harness));
  if (find_bin(env, tool->executable)) return Text::success(fmt::format("{} 已经安装好了", tool->display_name));
  auto npm = find_npm(env);
  if (!npm) {
    if (auto portable = ensure_portable_node(env); !portable.ok()) return Text::failure(portable.error());
    // Searched again because the first lookup ran before the portable Node was unpacked.
    npm = find_npm(env);
    if (!npm) return Text::failure("便携 Node 安装后仍找不到 npm");
  }
  return run_npm_install(env, *npm, *tool);
}

Result<void> cli_open_terminal(const CliEnvironment& env, std::string_view harness) {
  const AgentTool* tool = find_agent_tool(harness);
  if (!tool) return Result<void>::failure(fmt::format("未知 harness：{}", harness));
  // Only the table's executable name reaches the terminal, never the caller's text.
  return start_detached({"x-terminal-emulator", "-e", std::string(tool->executable)},
                        {{"PATH", tool_lookup_path(env)}});
}

}  // namespace lv::monitor
