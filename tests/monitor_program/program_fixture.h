#pragma once
// Agents' homes for the monitor program's tests: the fixture files of this folder placed where each agent
// writes its sessions, under a private HOME.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "monitor_program/agent_source.h"
#include "support/temp_folder.h"

namespace lv::test {

inline std::filesystem::path program_fixture(const std::string& name) {
  return std::filesystem::path(LV_SOURCE_DIR) / "tests/monitor_program/fixtures" / name;
}

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(program_fixture(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline void append_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// Days are local: the tests fix the zone so that a fixture's day is the same everywhere.
inline void use_utc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

struct AgentHome {
  TempFolder folder{"lv-agents"};
  std::filesystem::path home = folder.path / "home";

  monitor_program::Environment env() const {
    const std::string h = home.string();
    return [h](const char* name) { return std::string(name) == "HOME" ? h : std::string(); };
  }
  std::filesystem::path codex_session(const std::string& file) const {
    return home / ".codex/sessions/2026/05/01" / file;
  }
  std::filesystem::path claude_session(const std::string& project, const std::string& file) const {
    return home / ".claude/projects" / project / file;
  }
  std::filesystem::path qwen_session(const std::string& project, const std::string& file) const {
    return home / ".qwen/projects" / project / "chats" / file;
  }
};

}  // namespace lv::test
