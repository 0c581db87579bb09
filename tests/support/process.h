/*
 * Forks a program with its output and errors merged into one pipe, which the parent reads through
 * line or rest. Read before calling wait when there is much output, because a child blocked on a
 * full pipe never exits. Destroying a Child that was not waited for kills and reaps it.
 */
#pragma once
// Starting test programs as real child processes and reading their output line by line.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lv::test {

class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, const std::string& cwd = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    // Without this the parent would hold the pipe open itself and never see its end.
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Child() {
    // A failed start leaves pid_ at -1, which kill would take as every process it may signal.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      wait();
    }
    if (out_) fclose(out_);
  }
  std::optional<std::string> line() {
    char buf[4096];
    if (!out_ || !fgets(buf, sizeof buf, out_)) return std::nullopt;
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::string rest() {
    std::string all;
    while (auto l = line()) all += *l + "\n";
    return all;
  }
  int wait() {
    // A child can be reaped only once, so later calls reuse the result.
    if (status_) return *status_;
    int st = 0;
    waitpid(pid_, &st, 0);
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return *status_;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  std::optional<int> status_;
};

inline std::string program(const std::string& name) { return std::string(LV_BINARY_DIR) + "/tests/" + name; }

}  // namespace lv::test
