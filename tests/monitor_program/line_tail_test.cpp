/*
 * Checks read_new_lines on files that grow, are replaced or shrink between reads. A Reader keeps
 * the TailPosition from call to call, so each read goes on where the last one stopped, and it
 * gathers finished lines apart from the heads of lines over the limit.
 */
#include "monitor_program/line_tail.h"

#include <gtest/gtest.h>

#include <vector>

#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;

namespace {

struct Reader {
  TailPosition position;
  std::vector<std::string> lines;
  std::vector<std::string> long_heads;
  // The callbacks copy each view into a string, so the lists own their text after the call
  // returns.
  TailRead read(const fs::path& file, TailLimits limits = {}) {
    return read_new_lines(
        file, position, [&](std::string_view l) { lines.emplace_back(l); },
        [&](std::string_view h) { long_heads.emplace_back(h); }, limits);
  }
};

}  // namespace

TEST(LineTail, PartialLastLineWaitsForItsEnd) {
  lv::test::TempFolder t;
  const fs::path file = t.path / "s.jsonl";
  lv::test::write_text(file, "one\r\ntw");
  Reader r;
  r.read(file);
  // The unfinished "tw" is held back, and the carriage return before the newline is dropped.
  EXPECT_EQ(r.lines, std::vector<std::string>{"one"});
  lv::test::append_text(file, "o\n\nthree\n");
  r.read(file);
  // The "o" completes "two"; the empty line after it is not passed on.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(r.position.offset, fs::file_size(file));
}

TEST(LineTail, LinesSpanningChunksArriveWhole) {
  lv::test::TempFolder t;
  const fs::path file = t.path / "s.jsonl";
  lv::test::write_text(file, "abcdefghij\nklmnopqrstuvwxyz\n0123\n");
  Reader r;
  // With 4-byte chunks the first line reaches its newline only in the third chunk.
  r.read(file, {.max_line = 64, .chunk = 4, .budget = 1u << 20});
  EXPECT_EQ(r.lines, (std::vector<std::string>{"abcdefghij", "klmnopqrstuvwxyz", "0123"}));
}

TEST(LineTail, ReplacedOrShortenedFileStartsOver) {
  lv::test::TempFolder t;
  const fs::path file = t.path / "s.jsonl";
  lv::test::write_text(file, "a\nb\n");
  Reader r;
  EXPECT_FALSE(r.read(file).restarted);
  lv::test::write_text(t.path / "new", "c\n");
  fs::rename(t.path / "new", file);
  EXPECT_TRUE(r.read(file).restarted);
  // The call that notices the replacement delivers nothing; "c" comes with the next one.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(r.read(file).restarted);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"a", "b", "c"}));
  fs::resize_file(file, 0);
  lv::test::append_text(file, "");
  // The kept offset was 2, past the end of the emptied file.
  EXPECT_TRUE(r.read(file).restarted);
  EXPECT_EQ(r.position.offset, 0u);
}

TEST(LineTail, OversizedLineIsPassedByWithItsHead) {
  lv::test::TempFolder t;
  const fs::path file = t.path / "s.jsonl";
  const std::string big = "{\"type\":\"file-history-snapshot\"," + std::string(5000, 'x') + "}";
  lv::test::write_text(file, "first\n" + big.substr(0, 3000));
  Reader r;
  const TailLimits limits{.max_line = 1000, .chunk = 512, .budget = 1u << 20};
  r.read(file, limits);
  EXPECT_TRUE(r.position.in_long_line);
  // The rest arrives later; the line is reported once, by its first bytes, and memory never held it.
  lv::test::append_text(file, big.substr(3000) + "\nlast\n");
  // Only the position passes to the second reader, so it alone must be enough to report the head
  // later.
  Reader again{r.position, {}, {}};
  again.read(file, limits);
  EXPECT_EQ(r.lines, std::vector<std::string>{"first"});
  EXPECT_EQ(again.lines, std::vector<std::string>{"last"});
  ASSERT_EQ(again.long_heads.size(), 1u);
  EXPECT_TRUE(again.long_heads[0].starts_with("{\"type\":\"file-history-snapshot\""));
}

TEST(LineTail, UnreadableFileSaysWhy) {
  Reader r;
  EXPECT_FALSE(r.read("/nonexistent/s.jsonl").error.empty());
}
