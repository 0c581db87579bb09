#pragma once
// Runs another program and waits for it: an argument vector only (never a shell line), a time limit on
// every run, standard output and error captured up to a cap, the whole process group killed at the limit.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace lv {

struct ChildRun {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it holds no slash
  std::filesystem::path cwd;      // empty: the caller's
  std::chrono::milliseconds time_limit{std::chrono::seconds(30)};
  std::size_t output_cap = std::size_t{1024} * 1024;  // per stream; the rest is read and dropped
  // Variables set for the child on top of this process's environment (a name given twice: the last wins).
  std::vector<std::pair<std::string, std::string>> env;
};

struct ChildResult {
  bool started = false;
  std::string start_error;  // the system's text when the program could not be started
  std::optional<int> exit_code;
  std::optional<int> signal;  // the signal that ended it
  bool timed_out = false;     // the limit passed and its process group was killed
  std::string out, err;
  bool out_truncated = false, err_truncated = false;

  bool succeeded() const { return started && exit_code == 0; }
};

ChildResult run_child(const ChildRun& run);

// Starts a program that is not waited for: it shares this process's standard output and error and is
// reaped in the background; `env` is set for it as in ChildRun. The system's text when it could not be started.
Result<void> start_detached(const std::vector<std::string>& program,
                            const std::vector<std::pair<std::string, std::string>>& env = {});

// Callers take this so their tests can stand in for the programs they run.
using ChildRunner = std::function<ChildResult(const ChildRun&)>;

}  // namespace lv
