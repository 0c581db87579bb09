// The monitor program as built, through its HTTP service on 127.0.0.1:9753 (run in a private network
// namespace: the port is the machine's).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "program_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kProgram = fs::path(LV_BINARY_DIR) / "resources/monitor/linux/lumivorne-monitor";

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on a fresh connection; status 0 when nothing answered.
Reply request(const std::string& text) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9753);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return reply;
  }
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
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
  ::close(fd);
  const auto end = all.find("\r\n\r\n");
  if (all.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::stoi(all.substr(9, 3));
  reply.head = all.substr(0, end);
  reply.body = all.substr(end + 4);
  return reply;
}

Reply get(const std::string& path, const std::string& extra = "") {
  return request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:9753\r\nConnection: close\r\n" + extra + "\r\n");
}

// The live answer, or an empty object while none comes.
json live() {
  const json answer = json::parse(get("/live").body, nullptr, false);
  return answer.is_object() ? answer : json::object({{"states", json::array({-1})}});
}

class Program {
 public:
  Program(const lv::test::AgentHome& agents, const fs::path& folder) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("HOME", agents.home.c_str(), 1);
      ::setenv("TZ", "UTC", 1);
      const std::string log = (folder / "monitor.log").string();
      std::freopen(log.c_str(), "a", stdout);
      ::execl(kProgram.c_str(), kProgram.c_str(), "--folder", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Program() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = 0;
  }
  // The exit status once stopped: 0 for a clean stop.
  int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_); }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
};

// Waits for a condition the program makes true; a program that never does fails the test at the deadline.
template <class F>
bool eventually(F&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string today_iso(int seconds_offset = 0) {
  std::time_t now = std::time(nullptr) + seconds_offset;
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

struct Service : ::testing::Test {
  lv::test::AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  fs::path session = agents.codex_session("rollout-2026-05-01T10-00-00-live.jsonl");
  void SetUp() override {
    fs::create_directories(folder);
    lv::test::write_text(folder / "harness_mode.txt", "codex");
    lv::test::write_text(session,
                         "{\"timestamp\":\"" + today_iso() +
                             "\",\"type\":\"session_meta\",\"payload\":{\"id\":\"live-1\",\"cwd\":\"/w/app\"}}\n");
  }
  void append(const std::string& payload) {
    lv::test::append_text(
        session, "{\"timestamp\":\"" + today_iso() + "\",\"type\":\"event_msg\",\"payload\":" + payload + "}\n");
  }
};

}  // namespace

TEST_F(Service, AppendedLinesShowInLive) {
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
  append(R"({"type":"task_started","turn_id":"t"})");
  append(R"({"type":"user_message","message":"Ship the release"})");
  ASSERT_TRUE(eventually([] { return live()["states"][0] == 1; }));
  json l = live();
  EXPECT_EQ(l["tasks"][0]["title"], "Ship the release");
  EXPECT_EQ(l["tasks"][0]["project"], "app");
  EXPECT_TRUE(l["updated"].is_string());
  // A line still being written waits for its end.
  lv::test::append_text(
      session, "{\"timestamp\":\"" + today_iso() +
                   "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":");
  lv::test::append_text(session, "{\"total_tokens\":900,\"cached_input_tokens\":300}}}}\n");
  append(R"({"type":"task_complete","last_agent_message":"Released"})");
  ASSERT_TRUE(eventually([] { return live()["states"][0] == 2; }));
  l = live();
  EXPECT_EQ(l["tasks"][0]["activity"], "Released");
  EXPECT_EQ(l["tokens_today"]["codex"], 900);
  EXPECT_EQ(l["tokens_today_new"]["codex"], 600);
  EXPECT_TRUE(l["sources"]["codex"]["ok"]) << l["sources"].dump();

  // Restarted, it counts nothing twice and serves at once what it knew.
  program.stop();
  Program again(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  EXPECT_EQ(live()["tokens_today"]["codex"], 900);
  const json history = json::parse(get("/harness-history").body);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.begin().value()["codex"], 900);
}

TEST_F(Service, AnswersOnlyItsOwnNameAndGet) {
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET /live HTTP/1.1\r\nHost: localhost:9753\r\n\r\n", 200},
      {"GET /history HTTP/1.1\r\nHost: 127.0.0.1:9753\r\n\r\n", 200},
      {"GET /live HTTP/1.1\r\nHost: attacker.example:9753\r\n\r\n", 403},
      {"GET /live HTTP/1.1\r\n\r\n", 403},
      {"POST /live HTTP/1.1\r\nHost: 127.0.0.1:9753\r\nContent-Length: 0\r\n\r\n", 405},
      {"OPTIONS /live HTTP/1.1\r\nHost: 127.0.0.1:9753\r\n\r\n", 405},
      {"GET /nothing HTTP/1.1\r\nHost: 127.0.0.1:9753\r\n\r\n", 404},
      {"garbage\r\n\r\n", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(request(c.request).status, c.status) << c.request;
  // Cross-origin reads for the application's page only.
  EXPECT_NE(
      get("/live", "Origin: lumivorne://localhost\r\n").head.find("Access-Control-Allow-Origin: lumivorne://localhost"),
      std::string::npos);
  EXPECT_EQ(get("/live", "Origin: https://example.com\r\n").head.find("Access-Control-Allow-Origin"),
            std::string::npos);
}

TEST_F(Service, ConnectionsOfAnotherUserAreRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const Reply r = get("/live");
    ::_exit(r.status == 403 && r.body.find("live-1") == std::string::npos ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Service, SlotLineOfATaskWithNothingToRaiseIsLogged) {
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
  lv::test::append_text(folder / "ble_commands.txt", "K:1\n");
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(folder / "monitor.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    return log.find("slot 1: nothing to raise for task live-1") != std::string::npos;
  }));
}

// A session file whose name is not UTF-8 neither stops the program nor its restart.
TEST_F(Service, AFileNameOfAnyBytesEndsNothing) {
  const auto counted = [] {
    const json l = live();
    return l.contains("tokens_today") && l["tokens_today"].value("codex", 0) == 70;
  };
  const fs::path odd = agents.codex_session("rollout-2026-05-01T10-00-00-\xff\xfe.jsonl");
  lv::test::write_text(odd, "{\"timestamp\":\"" + today_iso() +
                                "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{"
                                "\"total_token_usage\":{\"total_tokens\":70}}}}\n");
  {
    Program program(agents, folder);
    ASSERT_TRUE(eventually(counted));
    ASSERT_TRUE(eventually([] { return live().value("win", 0) == 2; }));
    program.stop();
    EXPECT_EQ(program.status(), 0);
  }
  Program again(agents, folder);
  ASSERT_TRUE(eventually(counted));
  const json history = json::parse(get("/harness-history").body);
  EXPECT_EQ(history.begin().value()["codex"], 70);
  std::ifstream daily(folder / "daily.json");
  EXPECT_EQ(json::parse(daily)["tokens"]["codex"], 70);
}
