#pragma once
// The monitor program as built, started over a private HOME and reached through its HTTP service on
// 127.0.0.1:9753 (run in a private network namespace: the port is the machine's).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "program_fixture.h"

namespace lv::test::service {

namespace fs = std::filesystem;
using nlohmann::json;

inline const fs::path kProgram = fs::path(LV_BINARY_DIR) / "resources/monitor/linux/lumivorne-monitor";

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

inline int connect_to_service() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9753);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One answer read from a connection; status 0 when none came.
inline Reply read_answer(int fd) {
  Reply reply;
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
    const auto end = all.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const auto length_at = all.find("Content-Length: ");
    const auto length = std::stoul(all.substr(length_at + 16));
    if (all.size() >= end + 4 + length) break;
  }
  const auto end = all.find("\r\n\r\n");
  if (all.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::stoi(all.substr(9, 3));
  reply.head = all.substr(0, end);
  reply.body = all.substr(end + 4);
  return reply;
}

// One request on a fresh connection; status 0 when nothing answered.
inline Reply request(const std::string& text) {
  const int fd = connect_to_service();
  if (fd < 0) return {};
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  Reply reply = read_answer(fd);
  ::close(fd);
  return reply;
}

inline Reply get(const std::string& path, const std::string& extra = "") {
  return request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:9753\r\nConnection: close\r\n" + extra + "\r\n");
}

// The live answer, or an empty object while none comes.
inline json live() {
  const json answer = json::parse(get("/live").body, nullptr, false);
  return answer.is_object() ? answer : json::object({{"states", json::array({-1})}});
}

// Everything the service sends until it closes the connection.
inline std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Program {
 public:
  // `in_child` runs in the program's process before it starts, with TZ already set to UTC.
  Program(const lv::test::AgentHome& agents, const fs::path& folder, const std::function<void()>& in_child = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("HOME", agents.home.c_str(), 1);
      ::setenv("TZ", "UTC", 1);
      if (in_child) in_child();
      // Where the start script sends them.
      std::freopen((folder / "monitor.log").c_str(), "a", stdout);
      std::freopen((folder / "monitor.err.log").c_str(), "a", stderr);
      ::execl(kProgram.c_str(), kProgram.c_str(), "--folder", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Program() { stop(); }
  void stop() { end(SIGTERM); }
  // As a crash or a power cut leaves it: no last save.
  void kill() { end(SIGKILL); }
  // Held and let go again: what changes meanwhile reaches it only as the state it finds afterwards.
  void pause() const { ::kill(pid_, SIGSTOP); }
  void resume() const { ::kill(pid_, SIGCONT); }
  // The exit status once stopped: 0 for a clean stop.
  int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }

 private:
  void end(int sig) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    ::waitpid(pid_, &status_, 0);
    pid_ = 0;
  }
  pid_t pid_ = 0;
  int status_ = 0;
};

// Waits for a condition the program makes true; a program that never does fails the test at the deadline.
template <class F>
inline bool eventually(F&& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline std::string today_iso(int seconds_offset = 0) {
  std::time_t now = std::time(nullptr) + seconds_offset;
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace lv::test::service
