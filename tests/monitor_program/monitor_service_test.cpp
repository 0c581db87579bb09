// The monitor program as built, through its HTTP service on 127.0.0.1:9753 (run in a private network
// namespace: the port is the machine's).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "program_fixture.h"
#include "program_run.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lv::test;

namespace {

// Counts matches that do not overlap, as the search resumes behind each one found. `part` must not
// be empty: the position would then never advance and the loop would not end.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A file that cannot be opened gives an empty string and no error, so the polling callers can
// simply try again.
std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Formats the current time in UTC, as the Z says. Session lines are stamped with it because the
// tests check today's figures: a fixed date would fall out of `tokens_today`.
std::string today_iso(int seconds_offset = 0) {
  std::time_t now = std::time(nullptr) + seconds_offset;
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Each test gets a fresh home with one Codex session, `live-1`, already on disk before its program
// starts. `agents` has to stay the first member, since the initializers of `folder` and `session`
// use it.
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
  // Writes one whole event line, newline included. `payload` goes in as raw JSON, so the caller
  // must pass a valid object.
  void append(const std::string& payload) {
    lv::test::append_text(
        session, "{\"timestamp\":\"" + today_iso() + "\",\"type\":\"event_msg\",\"payload\":" + payload + "}\n");
  }
};

}  // namespace

TEST_F(Service, AppendedLinesShowInLive) {
  Program program(agents, folder);
  // Waits until the session has been read, so that what follows reaches the program as growth of a
  // file it already knows.
  ASSERT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
  append(R"({"type":"task_started","turn_id":"t"})");
  append(R"({"type":"user_message","message":"Ship the release"})");
  // The first state is 1 while the turn runs and turns 2 once `task_complete` is read.
  ASSERT_TRUE(eventually([] { return live()["states"][0] == 1; }));
  json l = live();
  EXPECT_EQ(l["tasks"][0]["title"], "Ship the release");
  EXPECT_EQ(l["tasks"][0]["project"], "app");
  EXPECT_TRUE(l["updated"].is_string());
  // A line still being written waits for its end.
  lv::test::append_text(
      session, "{\"timestamp\":\"" + today_iso() +
                   "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":");
  // Supplies the missing value and the four closing braces, for the usage, the info, the payload
  // and the line itself. Only now do the two writes form one parsable line.
  lv::test::append_text(session, "{\"total_tokens\":900,\"cached_input_tokens\":300}}}}\n");
  // This stands behind the token line in the file, so once state 2 shows, the tokens have been
  // read too and need no wait of their own.
  append(R"({"type":"task_complete","last_agent_message":"Released"})");
  ASSERT_TRUE(eventually([] { return live()["states"][0] == 2; }));
  l = live();
  EXPECT_EQ(l["tasks"][0]["activity"], "Released");
  EXPECT_EQ(l["tokens_today"]["codex"], 900);
  // The cached part is left out of this figure: 900 total less 300 cached is 600.
  EXPECT_EQ(l["tokens_today_new"]["codex"], 600);
  EXPECT_TRUE(l["sources"]["codex"]["ok"]) << l["sources"].dump();

  // Restarted, it counts nothing twice and serves at once what it knew.
  program.stop();
  // The first program must be stopped by now, as both use the same port and the same folder.
  Program again(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  EXPECT_EQ(live()["tokens_today"]["codex"], 900);
  const json history = json::parse(get("/harness-history").body);
  // One day only: a restart that counted the session again would show 1800, or a second entry.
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
  // Without this header a browser does not let the page of another origin read the answer.
  EXPECT_EQ(get("/live", "Origin: https://example.com\r\n").head.find("Access-Control-Allow-Origin"),
            std::string::npos);
}

TEST_F(Service, ConnectionsOfAnotherUserAreRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  // The child leaves through `_exit`, which skips the destructors and exit handlers copied by the
  // fork, so it cannot act on the parent's `Program` or report test results. Code 0 means refused
  // as expected, 1 a wrong answer, 2 that the user could not be changed.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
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
  // The task has to be there before the command is written, because the command names a slot and
  // not a task.
  ASSERT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
  lv::test::append_text(folder / "ble_commands.txt", "K:1\n");
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(folder / "monitor.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    return log.find("slot 1: nothing to raise for task live-1") != std::string::npos;
  }));
}

TEST_F(Service, ItsFilesAreTheUsersAlone) {
  // As an older version left them: readable by every user.
  lv::test::write_text(folder / "daily_history.json", R"({"2026-04-30":{"codex":5}})");
  lv::test::write_text(folder / "monitor.log", "");
  // Set explicitly, because the mode of a newly written file depends on the umask of whoever runs
  // the test.
  for (const char* name : {"daily_history.json", "monitor.log"})
    fs::permissions(folder / name, fs::perms(0644), fs::perm_options::replace);
  Program program(agents, folder);
  ASSERT_TRUE(
      eventually([&] { return fs::exists(folder / "monitor_state.journal") && fs::exists(folder / "daily.json"); }));
  // Two of these are made by the program and two were there before it, so both the mode at
  // creation and the tightening of existing files are checked.
  for (const char* name : {"monitor_state.journal", "daily.json", "daily_history.json", "monitor.log"})
    EXPECT_EQ(static_cast<int>(fs::status(folder / name).permissions()), 0600) << name;
}

TEST_F(Service, AnAgentFolderMadeWhileItRunsIsReadAtOnce) {
  // Replaces the `codex` that `SetUp` wrote, and has to come before the program starts.
  lv::test::write_text(folder / "harness_mode.txt", "claude");
  Program program(agents, folder);
  // Shows that the program has already looked and found no Claude folder. A missing key reads as
  // null, which does not equal false, so only a real report ends the wait.
  ASSERT_TRUE(eventually([] { return live()["sources"]["claude"]["ok"] == false; }));
  // Claude Code installed now: its folders and first session appear well before the next full listing.
  lv::test::write_text(agents.claude_session("-home-u-parser", "s-1.jsonl"),
                       lv::test::read_fixture("claude_session.jsonl"));
  EXPECT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
}

TEST_F(Service, TheLocalDayFollowsAChangeOfTimeZone) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to lay a time zone over /etc/localtime";
  const fs::path zone = agents.folder.path / "localtime";
  fs::copy_file("/usr/share/zoneinfo/Etc/GMT-14", zone);  // UTC+14
  // The order matters: a mount namespace of its own, then private propagation, then the bind
  // mount. On a shared root the bind would otherwise spread to the machine's own /etc/localtime.
  // TZ is unset because it takes precedence over that file.
  Program program(agents, folder, [&] {
    // The machine's zone, seen by this process alone: /etc/localtime is the test's file.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(zone.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr) != 0)
      ::_exit(3);
    ::unsetenv("TZ");
  });
  // Shifts the UTC clock and formats it as UTC, so the result does not depend on the test's own
  // zone. UTC+14 and UTC-12 lie 26 hours apart, so their dates always differ: at 11:00 UTC on May
  // 1 they are May 2 and April 30.
  const auto day_at = [](int offset_hours) {
    const std::time_t when = std::time(nullptr) + offset_hours * 3600;
    std::tm tm{};
    ::gmtime_r(&when, &tm);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &tm);
    return std::string(text);
  };
  const auto day_written = [&] {
    // Parsing without exceptions turns a missing or half-written file into a non-object, hence an
    // empty day, and the polling goes on.
    const json daily = json::parse(read_file(folder / "daily.json"), nullptr, false);
    return daily.is_object() ? daily.value("day", "") : "";
  };
  ASSERT_TRUE(eventually([&] { return day_written() == day_at(14); }));
  // The user moves to UTC-12: the file is rewritten in place, as the bind mount holds its inode.
  {
    std::ifstream in("/usr/share/zoneinfo/Etc/GMT+12", std::ios::binary);
    std::ofstream out(zone, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  // Done after the block above has closed the stream, as a late flush would set the time back to
  // now. An hour ahead is sure to differ from the old time, which glibc compares when deciding
  // whether to reload the zone.
  fs::last_write_time(zone, fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(eventually([&] { return day_written() == day_at(-12); }));
}

TEST_F(Service, RefusedRequestsEndTheirConnections) {
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  // What a web page's fetches to a *.localhost name make: more connections than the service keeps.
  std::vector<int> held;
  const std::string page_request = "GET / HTTP/1.1\r\nHost: page.localhost:9753\r\n\r\n";
  for (int i = 0; i < 40; ++i) {
    const int fd = connect_to_service();
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    ::send(fd, page_request.data(), page_request.size(), MSG_NOSIGNAL);
    const Reply answer = read_answer(fd);
    EXPECT_EQ(answer.status, 403);
    ASSERT_NE(answer.head.find("Connection: close"), std::string::npos) << answer.head;
    EXPECT_EQ(read_to_end(fd), "");  // closed by the service, while this end stays open
  }
  EXPECT_TRUE(eventually([] { return get("/live").status == 200; }));
  // The descriptors are closed only here, so the request above is answered while all 40 client
  // ends are still open; it succeeds only if the service has released its own ends.
  for (const int fd : held) ::close(fd);
}

TEST_F(Service, AConnectionServesABoundedNumberOfRequests) {
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  const int fd = connect_to_service();
  ASSERT_GE(fd, 0);
  std::string requests;
  // All 101 requests go out on one connection without waiting for answers, one more than the
  // service will take.
  for (int i = 0; i < 101; ++i) requests += "GET /live HTTP/1.1\r\nHost: 127.0.0.1:9753\r\n\r\n";
  ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
  const std::string answers = read_to_end(fd);
  ::close(fd);
  // The hundredth answer carries the close, which leaves 99 with keep-alive; request 101 gets no
  // answer.
  EXPECT_EQ(count_of(answers, "HTTP/1.1 200"), 100u);
  EXPECT_EQ(count_of(answers, "Connection: keep-alive"), 99u);
  EXPECT_EQ(count_of(answers, "Connection: close"), 1u);
}

TEST_F(Service, AnotherUsersFloodNeitherRefusesTheUserNorFloodsTheLog) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Program program(agents, folder);
  ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  const pid_t flood = ::fork();
  if (flood == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // Connections held open as long as the service keeps them, 64 at a time.
    for (int round = 0; round < 8; ++round) {
      std::vector<int> fds;
      for (int i = 0; i < 64; ++i)
        if (const int fd = connect_to_service(); fd >= 0) fds.push_back(fd);
      // Reading to the end keeps each connection until the service closes it, so a round occupies
      // up to 64 at once, and the eight rounds up to 512.
      for (const int fd : fds) {
        read_to_end(fd);
        ::close(fd);
      }
    }
    ::_exit(0);
  }
  int answered = 0, refused = 0, status = 0;
  // `waitpid` with WNOHANG returns 0 while the child runs, so the user's requests are made for as
  // long as the flood lasts, and at least once.
  do {
    ++(get("/live").status == 200 ? answered : refused);
  } while (::waitpid(flood, &status, WNOHANG) == 0);
  EXPECT_GT(answered, 0);
  EXPECT_EQ(refused, 0);
  // However many connections were turned away, the log may mention them once at most.
  EXPECT_LE(count_of(read_file(folder / "monitor.log"), "from another user"), 1u);
}

// A session file whose name is not UTF-8 neither stops the program nor its restart.
TEST_F(Service, AFileNameOfAnyBytesEndsNothing) {
  // An answer without token figures yet counts as not ready, so the lambda can be polled from the
  // moment the program starts.
  const auto counted = [] {
    const json l = live();
    return l.contains("tokens_today") && l["tokens_today"].value("codex", 0) == 70;
  };
  // The bytes ff and fe occur in no valid UTF-8 text, while JSON has to be UTF-8, so the name
  // cannot be put into it as it stands.
  const fs::path odd = agents.codex_session("rollout-2026-05-01T10-00-00-\xff\xfe.jsonl");
  lv::test::write_text(odd, "{\"timestamp\":\"" + today_iso() +
                                "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{"
                                "\"total_token_usage\":{\"total_tokens\":70}}}}\n");
  {
    Program program(agents, folder);
    ASSERT_TRUE(eventually(counted));
    // Two tasks: the fixture's own session and the one with the odd name.
    ASSERT_TRUE(eventually([] { return live().value("win", 0) == 2; }));
    program.stop();
    // The exit status is read after the stop; an end caused by the name would not give 0.
    EXPECT_EQ(program.status(), 0);
  }
  Program again(agents, folder);
  // Still 70 and not 140: the restarted program recognises the file as one it has already counted.
  ASSERT_TRUE(eventually(counted));
  const json history = json::parse(get("/harness-history").body);
  EXPECT_EQ(history.begin().value()["codex"], 70);
  std::ifstream daily(folder / "daily.json");
  EXPECT_EQ(json::parse(daily)["tokens"]["codex"], 70);
}
