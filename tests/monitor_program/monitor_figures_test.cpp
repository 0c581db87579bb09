// The figures the built monitor program serves after what disks, agents and crashes leave behind: a file number
// given again, a file replaced by an older or shorter copy, a damaged or outsized archive, a response across
// midnight, a fork that starts its own turn at once, a session put back, a prompt too long to hold. Each case
// is checked once read, after two more full listings, and after a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "program_fixture.h"
#include "service_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lv::test;
using namespace lv::test::service;

namespace {

constexpr const char* kDay = "2026-05-01";
constexpr const char* kMarkDay = "2026-04-01";  // the listing marks' tokens: apart from every case's days

// ---- Lines as each agent writes them.

std::string codex_line(const std::string& time, const std::string& type, const std::string& payload) {
  return R"({"timestamp":")" + time + R"(","type":")" + type + R"(","payload":)" + payload + "}\n";
}

std::string codex_meta(const std::string& id, const std::string& time, const std::string& more = R"("source":"cli")") {
  return codex_line(time, "session_meta",
                    R"({"id":")" + id + R"(","timestamp":")" + time +
                        R"(","cwd":"/w/p","originator":"codex_cli_rs","cli_version":"0.50.0",)" + more +
                        R"(,"model_provider":"openai"})");
}

std::string codex_tokens(const std::string& time, long long total) {
  const std::string t = std::to_string(total);
  return codex_line(time, "event_msg",
                    R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":)" + t +
                        R"(,"cached_input_tokens":0,"output_tokens":0,"reasoning_output_tokens":0,"total_tokens":)" +
                        t + R"(},"last_token_usage":{"input_tokens":0,"cached_input_tokens":0,"output_tokens":0,)" +
                        R"("total_tokens":0},"model_context_window":272000},"rate_limits":{}})");
}

// A turn with its running totals, its turn id made by an older build (no time in it).
std::string codex_turn(const std::string& time, const std::string& turn, const std::vector<long long>& totals) {
  std::string out = codex_line(time, "turn_context", R"({"turn_id":")" + turn + R"(","cwd":"/w/p","model":"gpt-5"})");
  out += codex_line(time, "event_msg", R"({"type":"task_started","turn_id":")" + turn + R"("})");
  out += codex_line(time, "event_msg", R"({"type":"user_message","message":"Build it","images":[]})");
  out += codex_line(time, "response_item",
                    R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"Working"}]})");
  for (long long total : totals) out += codex_tokens(time, total);
  out += codex_line(time, "event_msg",
                    R"({"type":"task_complete","turn_id":")" + turn + R"(","last_agent_message":"Built"})");
  return out;
}

std::string codex_session(const std::string& id, const std::string& time, const std::vector<long long>& totals) {
  return codex_meta(id, time) + codex_turn(time, "t-" + id, totals);
}

std::string claude_line(const std::string& session, const std::string& time, const std::string& message,
                        const std::string& request, long long output, const std::string& stop = "end_turn") {
  return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/w/p","sessionId":")" + session +
         R"(","version":"2.0.14","gitBranch":"main","type":"assistant","requestId":")" + request +
         R"(","message":{"id":")" + message + R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5",)" +
         R"("content":[{"type":"text","text":"Done"}],"stop_reason":")" + stop +
         R"(","usage":{"input_tokens":0,"cache_creation_input_tokens":0,"cache_read_input_tokens":0,"output_tokens":)" +
         std::to_string(output) + R"(}},"uuid":")" + message + "-" + request + R"(","timestamp":")" + time + "\"}\n";
}

std::string claude_prompt(const std::string& session, const std::string& time, const std::string& content) {
  return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/w/p","sessionId":")" + session +
         R"(","version":"2.0.14","gitBranch":"main","type":"user","message":{"role":"user","content":)" + content +
         R"(},"uuid":"u-)" + time + R"(","timestamp":")" + time + "\"}\n";
}

std::string qwen_record(const std::string& uuid, const std::string& type, const std::string& time,
                        const std::string& rest) {
  return R"({"uuid":")" + uuid + R"(","parentUuid":null,"sessionId":"q-1","timestamp":")" + time + R"(","type":")" +
         type + R"(","cwd":"/w/p","version":"0.0.14",)" + rest + "}\n";
}

std::string qwen_answer(const std::string& uuid, const std::string& time, long long total) {
  const std::string t = std::to_string(total);
  return qwen_record(uuid, "assistant", time,
                     R"("model":"qwen3-coder-plus","message":{"role":"model","parts":[{"text":"Done."}]},)"
                     R"("usageMetadata":{"promptTokenCount":)" +
                         t + R"(,"cachedContentTokenCount":0,"candidatesTokenCount":0,"totalTokenCount":)" + t + "}");
}

// A pasted image: a few megabytes of Base64 in one line.
std::string pasted_image() { return std::string(5u << 20, 'A'); }

// ---- Archives as Codex leaves them, and as disks and attackers do.

// One zstd frame of `text`, compressed a piece at a time (so that it does not declare its size, as a stream
// does), with the window the compressor is given.
std::string zstd_frame(const std::string& text, int window_log = 0) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 3);
  if (window_log > 0) ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, window_log);
  std::string out;
  std::string buffer(ZSTD_CStreamOutSize(), '\0');
  constexpr std::size_t kPiece = 1u << 20;
  for (std::size_t at = 0; at <= text.size(); at += kPiece) {
    const bool last = at + kPiece >= text.size();
    ZSTD_inBuffer in{text.data() + at, std::min(kPiece, text.size() - std::min(at, text.size())), 0};
    for (bool done = false; !done;) {
      ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
      const std::size_t left = ZSTD_compressStream2(cctx.get(), &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      EXPECT_EQ(ZSTD_isError(left), 0u);
      out.append(buffer.data(), o.pos);
      done = last ? left == 0 : in.pos == in.size;
    }
    if (last) break;
  }
  return out;
}

// A frame of `bytes` bytes of one unending line, compressed as it is made: a small file that expands past what
// any session writes.
std::string zstd_expanding(std::uint64_t bytes) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
  const std::string piece(1u << 20, 'a');
  std::string out, buffer(ZSTD_CStreamOutSize(), '\0');
  for (std::uint64_t made = 0; made < bytes; made += piece.size()) {
    const bool last = made + piece.size() >= bytes;
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    for (bool done = false; !done;) {
      ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
      const std::size_t left = ZSTD_compressStream2(cctx.get(), &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      out.append(buffer.data(), o.pos);
      done = last ? left == 0 : in.pos == in.size;
    }
  }
  return out;
}

// ---- The program over one private HOME, and what it serves.

struct Home {
  AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  std::unique_ptr<Program> program;
  int marks = 0;

  Home() {
    fs::create_directories(folder);
    for (const char* root : {".codex/sessions", ".codex/archived_sessions", ".claude/projects", ".qwen/projects"})
      fs::create_directories(agents.home / root);
  }
  void mode(const std::string& agent) { write_text(folder / "harness_mode.txt", agent); }
  void start() {
    program = std::make_unique<Program>(agents, folder);
    ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
  }
  void stop() { program.reset(); }
  void restart() {
    stop();
    start();
  }

  static json history() {
    const json answer = json::parse(get("/harness-history").body, nullptr, false);
    return answer.is_object() ? answer : json::object();
  }
  static long long figure(const json& history, const std::string& day, const std::string& agent) {
    return history.contains(day) ? history[day].value(agent, 0LL) : 0;
  }

  // A new folder with one session of `agent` moved in: the program lists every file again, and once the
  // session's tokens show, that listing is done.
  void full_listing(const std::string& agent) {
    ++marks;
    const std::string n = std::to_string(marks);
    const fs::path made = agents.home / ("mark-" + n);
    fs::path into, file;
    std::string text;
    if (agent == "codex") {
      into = agents.home / ".codex/sessions" / ("mark-" + n);
      file = "rollout-2026-04-01T00-00-00-mark-" + n + ".jsonl";
      text = codex_session("mark-" + n, "2026-04-01T00:00:00Z", {1});
    } else if (agent == "claude") {
      into = agents.home / ".claude/projects" / ("-mark-" + n);
      file = "mark-" + n + ".jsonl";
      text = claude_line("mark-" + n, "2026-04-01T00:00:00Z", "msg-mark-" + n, "req-mark-" + n, 1);
    } else {
      into = agents.home / ".qwen/projects" / ("-mark-" + n);
      file = "chats/mark-" + n + ".jsonl";
      text = qwen_answer("mark-" + n, "2026-04-01T00:00:00Z", 1);
    }
    write_text(made / file, text);
    fs::rename(made, into);
    const int expected = marks;
    ASSERT_TRUE(eventually([&] { return figure(history(), kMarkDay, agent) == expected; }))
        << agent << " listing " << n << ": " << history().dump();
  }
};

using DayFigures = std::map<std::string, long long>;  // day -> the agent's figure

void expect_figures(const DayFigures& expected, const std::string& agent, const std::string& when) {
  const json h = Home::history();
  for (const auto& [day, figure] : expected) EXPECT_EQ(Home::figure(h, day, agent), figure) << when << ", " << day;
}

// Rewrites a file in place, its number kept: what a freed number given to a new file looks like.
void write_in_place(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Puts `text` in `file`'s place as the agents and editors do: a new file moved over the old.
void replace_file(const fs::path& file, const std::string& text) {
  const fs::path next = file.parent_path() / ".next.tmp";
  write_text(next, text);
  fs::rename(next, file);
}

struct FigureCase {
  const char* name;
  const char* agent;
  std::function<void(Home&)> before;  // what the agent wrote before the program first started
  DayFigures first;                   // served once that is read
  std::function<void(Home&)> then;    // what happened next; the program runs at its end
  DayFigures figures;                 // the sound figures after it
  std::function<void(const json& live)> check = {};
};

void run_case(const FigureCase& c) {
  SCOPED_TRACE(c.name);
  Home run;
  run.mode(c.agent);
  c.before(run);
  run.start();
  run.full_listing(c.agent);
  expect_figures(c.first, c.agent, "first read");
  c.then(run);
  if (!run.program) run.start();
  for (const char* when : {"after it", "at a later listing"}) {
    run.full_listing(c.agent);
    expect_figures(c.figures, c.agent, when);
  }
  if (c.check) c.check(live());
  run.restart();
  run.full_listing(c.agent);
  expect_figures(c.figures, c.agent, "after a restart");
  if (c.check) c.check(live());
}

void expect_source_ok(const json& live, const std::string& agent) {
  EXPECT_TRUE(live["sources"][agent]["ok"]) << live["sources"][agent].dump();
}

void expect_source_error(const json& live, const std::string& agent, const std::string& part) {
  EXPECT_FALSE(live["sources"][agent]["ok"]);
  EXPECT_NE(live["sources"][agent]["error"].get<std::string>().find(part), std::string::npos)
      << live["sources"][agent].dump();
}

fs::path claude_file(Home& r, const std::string& name) { return r.agents.claude_session("-w-p", name); }
fs::path codex_file(Home& r, const std::string& id) {
  return r.agents.codex_session("rollout-2026-05-01T09-00-00-" + id + ".jsonl");
}
fs::path codex_archive(Home& r, const std::string& id) {
  return r.agents.home / ".codex/archived_sessions" / ("rollout-2026-05-01T08-00-00-" + id + ".jsonl.zst");
}

// Session b, longer than session a's file, so that reading on from a's offset would find lines.
std::string claude_b() {
  std::string text;
  for (int i = 1; i <= 3; ++i)
    text += claude_line("b", "2026-05-01T10:00:0" + std::to_string(i) + "Z", "mb" + std::to_string(i),
                        "rb" + std::to_string(i), 100);
  return text;
}

std::string codex_b() { return codex_session("b", "2026-05-01T10:00:00Z", {1000, 2000, 3000}); }

}  // namespace

// A freed file number comes back at once on ext4: the new file is another session, the old one is gone.
TEST(MonitorFigures, AFileOnTheNumberOfAGoneOneIsANewFile) {
  const auto claude_a = [](Home& r) {
    write_text(claude_file(r, "a.jsonl"), claude_line("a", "2026-05-01T09:00:00Z", "ma", "ra", 1000));
  };
  const auto claude_a_becomes_b = [](Home& r) {
    fs::rename(claude_file(r, "a.jsonl"), claude_file(r, "b.jsonl"));
    write_in_place(claude_file(r, "b.jsonl"), claude_b());
  };
  const auto codex_a = [](Home& r) {
    write_text(codex_file(r, "a"), codex_session("a", "2026-05-01T09:00:00Z", {5000}));
  };
  const auto codex_a_becomes_b = [](Home& r) {
    fs::rename(codex_file(r, "a"), codex_file(r, "b"));
    write_in_place(codex_file(r, "b"), codex_b());
  };
  const auto stopped = [](const std::function<void(Home&)>& step) {
    return [step](Home& r) {
      r.stop();
      step(r);
    };
  };
  // Running, but busy while the agent deletes the old file and makes the new one: the rename and the rewrite
  // that stand in for that are one change to it, as a delete and a create on the freed number are.
  const auto unseen = [](const std::function<void(Home&)>& step) {
    return [step](Home& r) {
      r.program->pause();
      step(r);
      r.program->resume();
    };
  };
  const auto claude_titles = [](const json& live) {
    expect_source_ok(live, "claude");
    std::vector<std::string> ids;
    for (const auto& task : live["tasks"]) ids.push_back(task["id"]);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "b"), ids.end()) << live["tasks"].dump();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "a"), ids.end()) << live["tasks"].dump();
  };
  const FigureCase cases[] = {
      {"claude, while stopped",
       "claude",
       claude_a,
       {{kDay, 1000}},
       stopped(claude_a_becomes_b),
       {{kDay, 1300}},
       claude_titles},
      {"claude, while running",
       "claude",
       claude_a,
       {{kDay, 1000}},
       unseen(claude_a_becomes_b),
       {{kDay, 1300}},
       claude_titles},
      {"codex, while stopped",
       "codex",
       codex_a,
       {{kDay, 5000}},
       stopped(codex_a_becomes_b),
       {{kDay, 8000}},
       [](const json& live) { expect_source_ok(live, "codex"); }},
      {"codex, while running",
       "codex",
       codex_a,
       {{kDay, 5000}},
       unseen(codex_a_becomes_b),
       {{kDay, 8000}},
       [](const json& live) { expect_source_ok(live, "codex"); }},
  };
  for (const auto& c : cases) run_case(c);
}

// An older or shorter copy in a file's place: what the longer one counted stays, and nothing counts twice.
TEST(MonitorFigures, AFileReplacedByAShorterCopyKeepsWhatItCounted) {
  std::string claude_whole;
  for (int i = 1; i <= 3; ++i)
    claude_whole += claude_line("s", "2026-05-01T09:00:0" + std::to_string(i) + "Z", "m" + std::to_string(i),
                                "r" + std::to_string(i), 100);
  const std::string claude_older = claude_whole.substr(0, claude_whole.find('\n') + 1);
  const std::string qwen_first =
      qwen_record("q0", "user", "2026-05-01T09:00:00Z", R"("message":{"role":"user","parts":[{"text":"Build it"}]})") +
      qwen_answer("q1", "2026-05-01T09:00:01Z", 300);
  const std::string qwen_whole = qwen_first + qwen_answer("q2", "2026-05-01T09:00:02Z", 200);
  const std::string codex_whole = codex_session("c", "2026-05-01T09:00:00Z", {1000, 2000, 3000});
  const std::string codex_older = codex_session("c", "2026-05-01T09:00:00Z", {1000});
  const FigureCase cases[] = {
      {"claude: an older copy put back",
       "claude",
       [&](Home& r) { write_text(claude_file(r, "s.jsonl"), claude_whole); },
       {{kDay, 300}},
       [&](Home& r) { replace_file(claude_file(r, "s.jsonl"), claude_older); },
       {{kDay, 300}}},
      {"qwen: a chat rewritten without its last record",
       "qwen",
       [&](Home& r) { write_text(r.agents.qwen_session("-w-p", "q-1.jsonl"), qwen_whole); },
       {{kDay, 500}},
       [&](Home& r) { replace_file(r.agents.qwen_session("-w-p", "q-1.jsonl"), qwen_first); },
       {{kDay, 500}}},
      {"codex: an older copy put back, then grown",
       "codex",
       [&](Home& r) { write_text(codex_file(r, "c"), codex_whole); },
       {{kDay, 3000}},
       [&](Home& r) {
         replace_file(codex_file(r, "c"), codex_older);
         r.full_listing("codex");
         expect_figures({{kDay, 3000}}, "codex", "the older copy read");
         append_text(codex_file(r, "c"), codex_tokens("2026-05-01T09:10:00Z", 3500));
       },
       {{kDay, 3500}}},
  };
  for (const auto& c : cases) run_case(c);
}

// Archives as disks and writers leave them: what was read of one counts once, however often it is listed.
TEST(MonitorFigures, ADamagedArchiveCountsWhatItGaveOnce) {
  const std::string whole = codex_session("z", "2026-05-01T08:00:00Z", {10000, 20000, 29500});
  const std::string more = codex_turn("2026-05-01T08:30:00Z", "t-z2", {30000, 31000});
  const std::string closed = zstd_frame(whole);
  const std::string next = zstd_frame(more);
  const std::string cut = next.substr(0, next.size() / 2);
  const FigureCase cases[] = {
      {"garbage after its frame",
       "codex",
       [&](Home& r) { write_text(codex_archive(r, "z"), closed + "garbage where the disk failed"); },
       {{kDay, 29500}},
       [](Home& r) { r.stop(); },
       {{kDay, 29500}},
       [](const json& live) { expect_source_error(live, "codex", "zstd"); }},
      {"its last frame cut short",
       "codex",
       [&](Home& r) { write_text(codex_archive(r, "z"), closed + cut); },
       {{kDay, 29500}},
       [](Home& r) { r.stop(); },
       {{kDay, 29500}},
       [](const json& live) { expect_source_error(live, "codex", "inside a frame"); }},
      {"still being written",
       "codex",
       [&](Home& r) { write_text(codex_archive(r, "z"), closed + cut); },
       {{kDay, 29500}},
       [&](Home& r) { append_text(codex_archive(r, "z"), next.substr(cut.size())); },
       {{kDay, 31000}},
       [](const json& live) { expect_source_ok(live, "codex"); }},
  };
  for (const auto& c : cases) run_case(c);
}

// Archives past what a session archive needs are skipped, reported, and leave the other files counted.
TEST(MonitorFigures, AnArchivePastTheBoundsIsReportedAndSkipped) {
  const std::string plain = codex_session("p", "2026-05-01T09:00:00Z", {1000});
  const FigureCase cases[] = {
      {"a window of 128 MiB",
       "codex",
       [&](Home& r) {
         write_text(codex_file(r, "p"), plain);
         write_text(codex_archive(r, "w"),
                    zstd_frame(codex_session("w", "2026-05-01T08:00:00Z", {7000}) + std::string(9u << 20, ' '), 27));
       },
       {{kDay, 1000}},
       [](Home&) {},
       {{kDay, 1000}},
       [](const json& live) { expect_source_error(live, "codex", "window"); }},
      {"expanding past a gigabyte",
       "codex",
       [&](Home& r) {
         write_text(codex_file(r, "p"), plain);
         write_text(codex_archive(r, "x"), zstd_expanding((1ull << 30) + (1u << 20)));
       },
       {{kDay, 1000}},
       [](Home&) {},
       {{kDay, 1000}},
       [](const json& live) { expect_source_error(live, "codex", "expands past"); }},
  };
  for (const auto& c : cases) run_case(c);
}

// A response is one count on one day, the day of its first line, however its lines fall.
TEST(MonitorFigures, AResponseAcrossMidnightCountsOnItsFirstDay) {
  const std::string first = claude_line("s", "2026-04-30T23:59:59.900Z", "m1", "r1", 10, "tool_use");
  const std::string last = claude_line("s", "2026-05-01T00:00:00.300Z", "m1", "r1", 490);
  const FigureCase cases[] = {
      {"read at once",
       "claude",
       [&](Home& r) { write_text(claude_file(r, "s.jsonl"), first + last); },
       {{"2026-04-30", 490}, {kDay, 0}},
       [](Home&) {},
       {{"2026-04-30", 490}, {kDay, 0}}},
      {"its last line written later",
       "claude",
       [&](Home& r) { write_text(claude_file(r, "s.jsonl"), first); },
       {{"2026-04-30", 10}, {kDay, 0}},
       [&](Home& r) { append_text(claude_file(r, "s.jsonl"), last); },
       {{"2026-04-30", 490}, {kDay, 0}}},
  };
  for (const auto& c : cases) run_case(c);
}

// A fork of an older build: turn ids without a time, and its own turn within moments of the fork. Its parent's
// file is there, so the copied block ends where the totals pass the parent's last.
TEST(MonitorFigures, AForkCountsItsOwnTurnStartedAtOnce) {
  const std::string parent = codex_session("p", "2026-05-01T09:00:00.000Z", {1000, 3000});
  const auto fork = [&](const std::string& id, const std::string& source) {
    const std::string at = "2026-05-01T10:00:00.000Z";
    std::string text = codex_meta(id, at, source);
    // The parent's lines, stamped with the fork's time.
    text += codex_session("p", at, {1000, 3000});
    text += codex_turn("2026-05-01T10:00:00.200Z", "t-own-" + id, {3400});
    return text;
  };
  const auto with = [&](const std::string& id, const std::string& source) {
    return [=](Home& r) {
      write_text(codex_file(r, "p"), parent);
      write_text(r.agents.codex_session("rollout-2026-05-01T10-00-00-" + id + ".jsonl"), fork(id, source));
    };
  };
  const FigureCase cases[] = {
      {"a fork",
       "codex",
       with("f", R"("forked_from_id":"p","source":"cli")"),
       {{kDay, 3400}},
       [](Home& r) { r.stop(); },
       {{kDay, 3400}}},
      {"a one-turn sub-agent",
       "codex",
       with("s", R"("source":{"subagent":{"thread_spawn":{"parent_thread_id":"p","depth":1}}})"),
       {{kDay, 3400}},
       [](Home& r) { r.stop(); },
       {{kDay, 3400}}},
  };
  for (const auto& c : cases) run_case(c);
}

// What a gone Codex session counted stays under its id: put back, it adds only what is new.
TEST(MonitorFigures, ACodexSessionPutBackCountsOnce) {
  const std::string session = codex_session("c", "2026-05-01T09:00:00Z", {2000, 5000});
  // `empty_first`: the file is met before its first write, as it is between Codex making it and writing to it.
  const auto gone_then_back = [&](bool stopped, bool empty_first = false) {
    return [=](Home& r) {
      fs::remove(codex_file(r, "c"));
      r.full_listing("codex");
      expect_figures({{kDay, 5000}}, "codex", "while gone");
      if (stopped) r.stop();
      if (empty_first) {
        write_text(codex_file(r, "c"), "");
        r.full_listing("codex");
        append_text(codex_file(r, "c"), session);
      } else {
        write_text(codex_file(r, "c"), session);
      }
      if (stopped) r.start();
      r.full_listing("codex");
      expect_figures({{kDay, 5000}}, "codex", "put back");
      append_text(codex_file(r, "c"), codex_tokens("2026-05-01T09:30:00Z", 5600));
    };
  };
  const FigureCase cases[] = {
      {"put back while running",
       "codex",
       [&](Home& r) { write_text(codex_file(r, "c"), session); },
       {{kDay, 5000}},
       gone_then_back(false),
       {{kDay, 5600}}},
      {"put back while stopped",
       "codex",
       [&](Home& r) { write_text(codex_file(r, "c"), session); },
       {{kDay, 5000}},
       gone_then_back(true),
       {{kDay, 5600}}},
      {"put back, met before its first write",
       "codex",
       [&](Home& r) { write_text(codex_file(r, "c"), session); },
       {{kDay, 5000}},
       gone_then_back(false, true),
       {{kDay, 5600}}},
  };
  for (const auto& c : cases) run_case(c);
}

// A prompt with a pasted image runs to megabytes in one line: the turn runs until its answer, and nothing is
// reported unreadable.
TEST(MonitorFigures, APromptTooLongToHoldStillStartsTheTurn) {
  const std::string image = pasted_image();
  struct Case {
    const char* name;
    const char* agent;
    std::string done;    // a finished turn
    std::string prompt;  // the long prompt line
    fs::path (*file)(Home&);
  };
  const Case cases[] = {
      {"claude", "claude",
       claude_prompt("s", "2026-05-01T09:00:00Z", R"("Build it")") +
           claude_line("s", "2026-05-01T09:00:05Z", "m1", "r1", 100),
       claude_prompt("s", "2026-05-01T09:01:00Z",
                     R"([{"type":"image","source":{"type":"base64","media_type":"image/png","data":")" + image +
                         R"("}},{"type":"text","text":"What is this?"}])"),
       [](Home& r) { return claude_file(r, "s.jsonl"); }},
      {"codex, an older build without task events", "codex",
       codex_meta("c", "2026-05-01T09:00:00Z") +
           codex_line("2026-05-01T09:00:01Z", "event_msg", R"({"type":"user_message","message":"Build it"})") +
           codex_line("2026-05-01T09:00:05Z", "event_msg", R"({"type":"agent_message","message":"Built"})"),
       codex_line(
           "2026-05-01T09:01:00Z", "event_msg",
           R"({"type":"user_message","message":"What is this?","images":["data:image/png;base64,)" + image + R"("]})"),
       [](Home& r) { return codex_file(r, "c"); }},
      {"qwen", "qwen",
       qwen_record("q0", "user", "2026-05-01T09:00:00Z", R"("message":{"role":"user","parts":[{"text":"Build it"}]})") +
           qwen_answer("q1", "2026-05-01T09:00:05Z", 100),
       qwen_record("q2", "user", "2026-05-01T09:01:00Z",
                   R"("message":{"role":"user","parts":[{"inlineData":{"mimeType":"image/png","data":")" + image +
                       R"("}},{"text":"What is this?"}]})"),
       [](Home& r) { return r.agents.qwen_session("-w-p", "q-1.jsonl"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home run;
    run.mode(c.agent);
    write_text(c.file(run), c.done);
    run.start();
    ASSERT_TRUE(eventually([] { return live()["states"][0] == 2; })) << live().dump();
    append_text(c.file(run), c.prompt);
    EXPECT_TRUE(eventually([] { return live()["states"][0] == 1; })) << live()["states"].dump();
    run.full_listing(c.agent);
    EXPECT_EQ(live()["states"][0], 1);
    expect_source_ok(live(), c.agent);
    run.restart();
    run.full_listing(c.agent);
    EXPECT_EQ(live()["states"][0], 1);
    expect_source_ok(live(), c.agent);
  }
}
