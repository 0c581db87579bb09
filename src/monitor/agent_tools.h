#pragma once
// The agents' command-line tools: the fixed table, where their executables and npm are found, and what
// the tool commands need from outside.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_process.h"
#include "core/json_args.h"
#include "core/result.h"

namespace lv::monitor {

struct AgentTool {
  std::string_view id;
  std::string_view executable;
  std::string_view npm_package;
  std::string_view display_name;
};

inline constexpr AgentTool kAgentTools[] = {
    {"codex", "codex", "@openai/codex", "Codex"},
    {"claude", "claude", "@anthropic-ai/claude-code", "Claude"},
    {"qwen", "qwen", "@qwen-code/qwen-code", "千问"},
};

// The row whose id equals `harness` exactly.
const AgentTool* find_agent_tool(std::string_view harness);

// A GET of a path ("/dist/...") on the Node.js distribution host, at most `limit` body bytes.
using DistributionFetch = std::function<Result<Bytes>(const std::string& path, std::size_t limit)>;

struct CliEnvironment {
  std::optional<std::filesystem::path> config_dir;  // the application configuration folder
  DistributionFetch fetch;
  ChildRunner run = run_child;
  std::filesystem::path temp_root;  // empty: the system's temporary folder
};

// <configuration folder>/node, laid out like the Node.js distribution.
std::optional<std::filesystem::path> portable_node_dir(const CliEnvironment& env);

// <configuration folder>/npm-global: npm's global prefix when the system's is not writable.
std::optional<std::filesystem::path> user_npm_prefix(const CliEnvironment& env);

// PATH for every lookup and npm run: the portable Node's bin, the per-user prefix's bin, then PATH.
std::string tool_search_path(const CliEnvironment& env);

// Every folder `find_bin` looks in, as a PATH: `tool_search_path`, then the fixed candidate folders.
std::string tool_lookup_path(const CliEnvironment& env);

std::optional<std::filesystem::path> find_bin(const CliEnvironment& env, std::string_view name);
std::optional<std::filesystem::path> find_npm(const CliEnvironment& env);

// A path as text, ill-formed UTF-8 replaced.
std::string path_text(const std::filesystem::path& p);

}  // namespace lv::monitor
