// What the monitor program as built keeps across a crash: its journal cut, damaged or replaced by anything,
// and the figures it then serves in /live, daily.json and daily_history.json.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/sha256.h"
#include "service_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lv::test::service;

namespace {

std::string day_of(int days_ago) { return today_iso(-days_ago * 86400).substr(0, 10); }

// A Claude transcript: one prompt, then a response of `output` tokens on each day given (days ago).
std::string claude_transcript(const std::string& session, const std::vector<std::pair<int, long long>>& responses,
                              const std::string& prompt = "Count the tokens") {
  std::string text = R"({"type":"user","sessionId":")" + session + R"(","timestamp":")" + today_iso(-40 * 86400) +
                     R"(","cwd":"/w/p","message":{"role":"user","content":")" + prompt + "\"}}\n";
  int n = 0;
  for (const auto& [days_ago, output] : responses) {
    const std::string id = session + "-" + std::to_string(n++);
    text += R"({"type":"assistant","sessionId":")" + session + R"(","timestamp":")" + today_iso(-days_ago * 86400) +
            R"(","cwd":"/w/p","isSidechain":false,"requestId":"r-)" + id + R"(","message":{"id":"m-)" + id +
            R"(","model":"claude-sonnet-4-5","stop_reason":"end_turn","content":[{"type":"text","text":"ok"}],)" +
            R"("usage":{"input_tokens":0,"output_tokens":)" + std::to_string(output) + "}}}\n";
  }
  return text;
}

// The saves of a journal as its marks give them, read here without the program's code: each save's lines
// end in "E <length> <SHA-256 of the lines>".
struct Save {
  std::size_t begin, end;  // its lines; the mark follows up to `mark_end`
  std::size_t mark_end;
};
struct Journal {
  bool whole = false;
  std::vector<Save> saves;
};

std::string mark_of(std::string_view lines) {
  const auto digest = lv::sha256_digest({reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()});
  return "E " + std::to_string(lines.size()) + " " + lv::sha256_hex(digest) + "\n";
}

Journal journal_of(const std::string& text) {
  Journal j;
  if (!text.starts_with("V 4\n")) return j;
  std::size_t begin = 4, at = 4;
  while (at < text.size()) {
    const auto nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    if (text.compare(at, 2, "E ") == 0) {
      if (text.substr(at, nl + 1 - at) != mark_of(std::string_view(text).substr(begin, at - begin))) break;
      j.saves.push_back({begin, at, nl + 1});
      begin = nl + 1;
    }
    at = nl + 1;
  }
  j.whole = !j.saves.empty() && j.saves.back().mark_end == text.size();
  return j;
}

// The journal's bytes; empty while it is no regular file (a FIFO is not waited on).
std::string journal_text(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

struct Figures {
  long long live = -1, daily = -1;
  json history;
};

struct SavedState : ::testing::Test {
  lv::test::AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  fs::path journal = folder / "monitor_state.journal";
  void SetUp() override {
    fs::create_directories(folder);
    lv::test::write_text(folder / "harness_mode.txt", "claude");
  }
  fs::path transcript(const std::string& project, const std::string& session) const {
    return agents.claude_session(project, session + ".jsonl");
  }
  Figures figures() const {
    Figures f;
    const json l = live();
    if (l.contains("tokens_today")) f.live = l["tokens_today"].value("claude", -1LL);
    const json daily = json::parse(read_file(folder / "daily.json"), nullptr, false);
    if (daily.is_object() && daily.contains("tokens")) f.daily = daily["tokens"].value("claude", -1LL);
    const json history = json::parse(read_file(folder / "daily_history.json"), nullptr, false);
    if (history.is_object()) f.history = history;
    return f;
  }
  // One run of the program: started, left until it served `today` and wrote its journal whole, stopped.
  // `limit`: how long the run may take to get there.
  void run_until(long long today, const json& history, std::chrono::seconds limit = std::chrono::seconds(20)) {
    Program program(agents, folder);
    ASSERT_TRUE(eventually(
        [&] {
          const Figures f = figures();
          return f.live == today && f.daily == today && f.history == history && journal_of(journal_text(journal)).whole;
        },
        limit))
        << "served " << figures().live << ", kept " << figures().history.dump() << " in " << folder;
    program.stop();
    ASSERT_EQ(program.status(), 0);
    EXPECT_TRUE(journal_of(journal_text(journal)).whole);
  }
};

json history_of(const std::map<std::string, long long>& claude_by_day) {
  json out = json::object();
  for (const auto& [day, count] : claude_by_day) out[day]["claude"] = count;
  return out;
}

}  // namespace

// The last save cut anywhere (the program stopped while writing it): the saves before it stand, the cut one
// is dropped whole, and a deleted file's figure is kept once, through this start and the next.
TEST_F(SavedState, ACutLastSaveCountsNothingTwice) {
  struct Case {
    std::string where;
    std::function<std::size_t(const Save& last)> cut_to;
  };
  const Case cases[] = {
      {"the mark's line end", [](const Save& s) { return s.mark_end - 1; }},
      {"inside the mark", [](const Save& s) { return s.end + 20; }},
      {"inside its lines", [](const Save& s) { return (s.begin + s.end) / 2; }},
      {"its first line", [](const Save& s) { return s.begin + 3; }},
  };
  const json expected = history_of({{day_of(0), 1300}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    fs::remove_all(agents.home);
    fs::remove_all(folder);
    SetUp();
    lv::test::write_text(transcript("-w-a", "gone"), claude_transcript("gone", {{0, 1000}}));
    lv::test::write_text(transcript("-w-b", "kept"), claude_transcript("kept", {{0, 300}}));
    run_until(1300, expected);
    // Deleted while the program is stopped: its next start drops it, and saves that last.
    fs::remove_all(transcript("-w-a", "gone").parent_path());
    run_until(1300, expected);
    // The save that holds the file's drop, and every save after it, cut.
    const std::string text = journal_text(journal);
    const Journal saved = journal_of(text);
    const auto drop = text.find("\nD claude ");
    const auto holding = std::find_if(saved.saves.begin(), saved.saves.end(),
                                      [&](const Save& s) { return s.begin <= drop && drop < s.end; });
    ASSERT_NE(holding, saved.saves.end());
    fs::resize_file(journal, c.cut_to(*holding));

    run_until(1300, expected);
    run_until(1300, expected);
  }
}

// A journal damaged any way at all is not trusted: the figures come from the files there and, for what files
// gone since counted, from the kept history, which no start lowers.
TEST_F(SavedState, ADamagedJournalLowersNoFigure) {
  struct Case {
    std::string damage;
    std::function<void(const fs::path&)> apply;
  };
  const Case cases[] = {
      {"cut in half", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
      {"garbage after the version line",
       [](const fs::path& f) { lv::test::write_text(f, "V 4\n" + std::string(5000, '\x9c') + "\nR claude zz\n"); }},
      {"one byte changed in its first save",
       [](const fs::path& f) {
         std::string text = journal_text(f);
         const Save first = journal_of(text).saves.at(0);
         const auto at = text.find("\"cwd\"", first.begin);
         ASSERT_LT(at, first.end);
         text[at + 1] = 'C';
         lv::test::write_text(f, text);
       }},
      {"only its version line", [](const fs::path& f) { lv::test::write_text(f, "V 4\n"); }},
      {"empty", [](const fs::path& f) { lv::test::write_text(f, ""); }},
      {"an earlier version's", [](const fs::path& f) { lv::test::write_text(f, "V 3\nG claude {}\n"); }},
      {"none at all", [](const fs::path& f) { fs::remove(f); }},
      {"a FIFO",
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       }},
  };
  // Present and deleted files share today; each also holds a day of its own.
  const json expected = history_of({{day_of(0), 3600}, {day_of(1), 2700}, {day_of(2), 1800}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    fs::remove_all(agents.home);
    fs::remove_all(folder);
    SetUp();
    lv::test::write_text(transcript("-w-a", "gone"), claude_transcript("gone", {{0, 1000}, {2, 1800}}));
    lv::test::write_text(transcript("-w-b", "kept"), claude_transcript("kept", {{0, 2600}, {1, 2700}}));
    run_until(3600, expected);
    fs::remove_all(transcript("-w-a", "gone").parent_path());
    run_until(3600, expected);
    c.apply(journal);

    run_until(3600, expected);
    run_until(3600, expected);
  }
}

// Killed before its first listing is done, a start that could not trust its journal has changed nothing of the
// kept history.
TEST_F(SavedState, AKillBeforeTheFirstListingLosesNoKeptDay) {
  const std::string kept = R"({")" + day_of(0) + R"(":{"claude":500},")" + day_of(3) + R"(":{"claude":70}})";
  lv::test::write_text(folder / "daily_history.json", kept);
  lv::test::write_text(transcript("-w-b", "kept"), claude_transcript("kept", {{0, 200}}));
  // Monitoring off: the program starts, answers, and never lists the files.
  lv::test::write_text(folder / "harness_mode.txt", "off");
  {
    Program program(agents, folder);
    ASSERT_TRUE(eventually([] { return live().value("mode", "") == "off"; }));
    program.kill();
  }
  EXPECT_EQ(read_file(folder / "daily_history.json"), kept);
  lv::test::write_text(folder / "harness_mode.txt", "claude");
  run_until(500, history_of({{day_of(0), 500}, {day_of(3), 70}}));
}

// A journal line of any depth is refused as a line, in a save whose mark is right: the program starts every
// time, and what the rest of the save holds stands.
TEST_F(SavedState, AJournalLineOfAnyDepthEndsNothing) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string deep_object =
      R"({"path":"/x","file":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  const std::string cases[] = {
      "C " + deep + "\n",
      "C {\"slots\":" + deep + "}\n",
      "F claude " + deep_object + "\n",
      "G claude " + deep + "\n",
  };
  const std::string kept_days = "G claude {\"" + day_of(2) + "\":[40,40]}\n";
  for (const auto& line : cases) {
    SCOPED_TRACE(line.substr(0, 12));
    lv::test::write_text(journal, "V 4\n" + line + kept_days + mark_of(line + kept_days));
    Program program(agents, folder);
    ASSERT_TRUE(eventually([] { return get("/live").status == 200; }));
    EXPECT_TRUE(eventually([&] {
      return figures().history == history_of({{day_of(2), 40}});
    })) << figures().history.dump();
    program.stop();
    EXPECT_EQ(program.status(), 0);
  }
}

// Restarted again and again, each run changing many files, the journal is written whole again once it has grown
// past twice the state written whole and 4 MiB; and it holds no response of the files gone for good.
TEST_F(SavedState, TheJournalStaysBoundedAcrossRestarts) {
  constexpr int kFiles = 1500;
  constexpr int kRuns = 9;
  const std::string prompt(190, 'p');
  std::uint64_t largest = 0;
  bool rewritten = false;
  ino_t first_inode = 0;
  long long gone = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    // New transcripts, and the agent's clean-up of the last run's.
    for (int i = 0; i < kFiles; ++i) {
      const std::string id = "s" + std::to_string(run) + "-" + std::to_string(i);
      lv::test::write_text(transcript("-w-" + std::to_string(run), id), claude_transcript(id, {{0, 1}}, prompt));
    }
    fs::remove_all(agents.home / (".claude/projects/-w-" + std::to_string(run - 1)));
    const long long today = gone + kFiles;
    // Each run reads 1,500 new files and writes the journal whole: under a sanitizer on a loaded machine that
    // can take longer than the usual limit.
    run_until(today, history_of({{day_of(0), today}}), std::chrono::seconds(90));
    gone = today;
    const std::string text = journal_text(journal);
    const Journal saved = journal_of(text);
    ASSERT_TRUE(saved.whole);
    const Save& first = saved.saves.front();
    const std::uint64_t whole_state = first.mark_end;
    for (const auto& s : saved.saves) largest = std::max<std::uint64_t>(largest, s.mark_end - s.begin);
    EXPECT_LE(text.size(), 2 * whole_state + (4u << 20) + largest) << "whole state " << whole_state;
    struct stat st {};
    ::stat(journal.c_str(), &st);
    if (run == 0) first_inode = st.st_ino;
    rewritten = rewritten || st.st_ino != first_inode;
    // What the state written whole holds of responses: only those of the files still there.
    std::size_t responses = 0;
    for (auto at = text.find("\nR claude ", first.begin - 1); at != std::string::npos && at < first.end;
         at = text.find("\nR claude ", at + 1))
      ++responses;
    EXPECT_LE(responses, static_cast<std::size_t>(2 * kFiles));
  }
  EXPECT_TRUE(rewritten) << "the journal was never written whole again";
}
