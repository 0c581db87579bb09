/*
 * Checks how the floating configuration is read from text, written back and kept in a file. The
 * reader and writer tests work on strings alone; the store tests use a fresh temporary folder
 * each, and compare both the loaded values and the exact bytes on disk. Expected configurations
 * start from the defaults and state just what differs. The last test runs a separate writer
 * process, because being killed in the middle of a save cannot be tried inside the test program
 * itself.
 */
#include "floating/floating_config.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "floating/config_store.h"
#include "support/process.h"

namespace lv::floating {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  TempFolder() {
    // Must be a writable array: mkdtemp replaces the six X characters in place and creates the
    // folder under that name.
    char tmpl[] = "/tmp/lv-floating-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // Replaces earlier content. The stream is a temporary that closes at the end of the statement,
  // so the text is on disk when the function returns.
  std::ofstream(p, std::ios::binary) << text;
}

// Starts from a default configuration, so an expectation names the changed fields and checks at
// the same time that the others kept their defaults.
FloatingConfig with(std::function<void(FloatingConfig&)> change) {
  FloatingConfig c;
  change(c);
  return c;
}

struct ReadCase {
  std::string name;
  std::string text;
  std::optional<FloatingConfig> expected;  // none: unreadable
};

TEST(FloatingConfigReader, AcceptsWhatThePagesAndTheFileMayHoldAndRefusesTheRest) {
  const std::vector<ReadCase> cases = {
      {"one key", R"({"clickThrough": true})", with([](auto& c) { c.click_through = true; })},
      {"unknown key beside valid ones", R"({"alwaysOnTop": false, "theme": [1, {"a": 2}]})",
       with([](auto& c) { c.always_on_top = false; })},
      {"keys in any order", R"({"y": 5, "collapsed": true, "x": -3.5})", with([](auto& c) {
         c.collapsed = true;
         c.x = -3.5;
         // Written as the integer 5 in the text and read into a floating-point field.
         c.y = 5;
       })},
      {"array of three booleans", "[false, true, false]", with([](auto& c) {
         // Array values are taken by position, in the order in which the writer lists the keys.
         // Three of eight are enough; the rest keep their defaults.
         c.always_on_top = false;
         c.click_through = true;
         c.show_tokens = false;
       })},
      {"whole array", R"([true, false, true, true, false, 1, 2, [10, 20, "top"]])", with([](auto& c) {
         // The first five values in the text equal the defaults, so x, y and the placement are all
         // that differ.
         c.x = 1;
         c.y = 2;
         c.placement = CapsulePlacement{10, 20, "top"};
       })},
      {"placement without edge", R"({"placement": {"x": 1820.0, "y": 96}})", with([](auto& c) {
         // A missing edge is allowed and stays empty, while a missing y in a placement is refused
         // further down.
         c.placement = CapsulePlacement{1820, 96, std::nullopt};
       })},
      {"placement with any edge text", R"({"placement": {"x": 1, "y": 2, "edge": "middle"}})", with([](auto& c) {
         // The edge must be text, but its content is not checked here; unknown words are kept as
         // they are.
         c.placement = CapsulePlacement{1, 2, "middle"};
       })},
      {"nulls are absent values", R"({"x": null, "y": null, "placement": null})", FloatingConfig{}},
      {"1e300 is a number", R"({"x": 1e300})", with([](auto& c) { c.x = 1e300; })},
      {"surrounding white space", " \n{}\n ", FloatingConfig{}},
      {"key given twice", R"({"clickThrough": true, "clickThrough": false})", std::nullopt},
      {"key given twice inside placement", R"({"placement": {"x": 1, "x": 1, "y": 2}})", std::nullopt},
      {"trailing comma", R"({"clickThrough": true,})", std::nullopt},
      {"text after the closing bracket", R"({"clickThrough": true} x)", std::nullopt},
      {"boolean where a number belongs", R"({"x": true})", std::nullopt},
      {"number where a boolean belongs", R"({"alwaysOnTop": 1})", std::nullopt},
      {"number for edge", R"({"placement": {"x": 1, "y": 2, "edge": 3}})", std::nullopt},
      {"placement without y", R"({"placement": {"x": 1}})", std::nullopt},
      {"placement array of two", R"({"placement": [1, 2]})", std::nullopt},
      {"placement array of four", R"({"placement": [1, 2, null, 4]})", std::nullopt},
      {"array where an object belongs", R"({"placement": "top"})", std::nullopt},
      {"nine values", "[true, true, true, true, true, null, null, null, null]", std::nullopt},
      {"a number beyond the 64-bit range", R"({"x": 1e400})", std::nullopt},
      {"a bare number", "42", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_config_text(c.text);
    if (!c.expected) {
      // Goes on to the next case after a failure, so one run reports every wrong case by name.
      EXPECT_FALSE(got.ok()) << c.name;
      continue;
    }
    // Stops the test, because value() below needs a successful result.
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(got.value(), *c.expected) << c.name;
  }
}

TEST(FloatingConfigReader, MessagesNameTheMissingOrRepeatedKey) {
  EXPECT_EQ(parse_config_text(R"({"placement": {"x": 1}})").error(), "missing field `y`");
  EXPECT_EQ(parse_config_text(R"({"y": 1, "y": 2})").error(), "duplicate field `y`");
  EXPECT_EQ(parse_config_text(R"({"x": true})").error(), "invalid type: boolean `true`, expected f64");
  // Fewer than eight elements are filled up with defaults, but a ninth has no field to go to and
  // is refused.
  EXPECT_EQ(config_from_json(json::array({1, 2, 3, 4, 5, 6, 7, 8, 9})).error(),
            "invalid length 9, expected struct FloatingConfig with 8 elements");
}

TEST(FloatingConfigWriter, WritesEveryKeyInOrderWithTwoBlankIndentAndNoTrailingLineBreak) {
  // Absent numbers and an absent placement are written as null instead of being left out, so the
  // file lists every key.
  EXPECT_EQ(config_file_text(FloatingConfig{}),
            "{\n"
            "  \"alwaysOnTop\": true,\n"
            "  \"clickThrough\": false,\n"
            "  \"showTokens\": true,\n"
            "  \"showStates\": true,\n"
            "  \"collapsed\": false,\n"
            "  \"x\": null,\n"
            "  \"y\": null,\n"
            "  \"placement\": null\n"
            "}");
  const FloatingConfig placed = with([](auto& c) {
    c.click_through = true;
    // A whole number, expected below as 1440.0: the fraction is written even when it is zero.
    c.x = 1440;
    c.y = 48.25;
    c.placement = CapsulePlacement{1820, -0.5, "right"};
  });
  EXPECT_EQ(config_file_text(placed),
            "{\n"
            "  \"alwaysOnTop\": true,\n"
            "  \"clickThrough\": true,\n"
            "  \"showTokens\": true,\n"
            "  \"showStates\": true,\n"
            "  \"collapsed\": false,\n"
            "  \"x\": 1440.0,\n"
            "  \"y\": 48.25,\n"
            "  \"placement\": {\n"
            "    \"x\": 1820.0,\n"
            "    \"y\": -0.5,\n"
            "    \"edge\": \"right\"\n"
            "  }\n"
            "}");
}

TEST(FloatingConfigWriter, NumbersReadBackToTheSameValue) {
  // Covers values that are easy to damage in decimal form: 0.1 and 1.0 / 3 have no exact binary
  // value, 5e-324 is the smallest positive double, and 1e300 is near the upper end.
  for (double v : {0.1, 1.0 / 3, 1820.0, -1e6, 123456.789, 5e-324, 1e300}) {
    auto back = parse_config_text(config_file_text(with([v](auto& c) { c.x = v; })));
    ASSERT_TRUE(back.ok()) << v;
    // Compared exactly, not within a tolerance: the text must hold enough digits to give back the
    // same double.
    EXPECT_EQ(back.value().x, v);
  }
}

// The order of the members matters: folder is built from temp.path, and temp is destroyed last,
// which removes whatever the store has written. Neither the folder nor its parent exists at the
// start.
struct StoreFixture : ::testing::Test {
  TempFolder temp;
  fs::path folder = temp.path / "config" / "com.lumivorne.studio";
  ConfigStore store{[this] { return std::optional(folder); }};
  fs::path file() const { return folder / "floating.json"; }
};

TEST_F(StoreFixture, NoFileReadsAsDefaultsAndCreatesNothing) {
  EXPECT_EQ(store.load_config(), FloatingConfig{});
  // Looks at the parent, so a load that creates any part of the path is noticed.
  EXPECT_FALSE(fs::exists(temp.path / "config"));
}

TEST_F(StoreFixture, AnUnreadableFileReadsAsDefaultsAndTheNextSaveReplacesIt) {
  // A repeated key, a trailing comma and bytes that are not valid UTF-8: three ways for a file to
  // be unreadable.
  for (const std::string bad : {R"({"clickThrough": true, "clickThrough": true})", "{\"x\": 1,}", "\xff\xfe{}"}) {
    write_file(file(), bad);
    EXPECT_EQ(store.load_config(), FloatingConfig{}) << bad;
    EXPECT_EQ(read_file(file()), bad) << "reading leaves the file alone";
  }
  // The file still holds the last bad text, so the merge starts from the defaults and its result
  // replaces that text.
  auto merged = store.merge_preferences(with([](auto& c) { c.show_tokens = false; }));
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(read_file(file()), config_file_text(merged.value()));
}

TEST_F(StoreFixture, MergeTakesTheBooleansAndNumbersOnlyAndKeepsThePlacement) {
  ASSERT_TRUE(store
                  .save_config(with([](auto& c) {
                    c.x = 10;
                    c.y = 20;
                    c.placement = CapsulePlacement{5, 6, "left"};
                  }))
                  .ok());
  // x is not given and keeps the stored 10, y goes from 20 to 99, and the placement of 0, 0 is
  // ignored in favour of the stored 5, 6.
  auto merged = store.merge_preferences(with([](auto& c) {
    c.always_on_top = false;
    c.collapsed = true;
    c.y = 99;
    c.placement = CapsulePlacement{0, 0, std::nullopt};
  }));
  ASSERT_TRUE(merged.ok());
  const FloatingConfig expected = with([](auto& c) {
    c.always_on_top = false;
    c.collapsed = true;
    c.x = 10;
    c.y = 99;
    c.placement = CapsulePlacement{5, 6, "left"};
  });
  EXPECT_EQ(merged.value(), expected);
  EXPECT_EQ(store.load_config(), expected);
}

TEST_F(StoreFixture, RememberedPositionIsLogicalUnlessAPlacementIsStored) {
  // The position comes in physical pixels and is divided by the scale: 2880 / 2 gives 1440 and 96
  // / 2 gives 48.
  store.remember_position(2880, 96, 2);
  EXPECT_EQ(read_file(file()), config_file_text(with([](auto& c) {
              c.x = 1440;
              c.y = 48;
            })));
  EXPECT_NE(read_file(file()).find("\"x\": 1440.0"), std::string::npos);
  ASSERT_TRUE(store.save_placement(CapsulePlacement{7, 8, std::nullopt}).ok());
  // With a placement stored this call changes nothing, so x and y stay at 1440 and 48 instead of
  // becoming 100.
  store.remember_position(100, 100, 1);
  EXPECT_EQ(store.load_config().x, 1440);
  EXPECT_EQ(store.load_config().y, 48);
}

TEST_F(StoreFixture, AFolderThatCannotBeCreatedAnswersTheSystemTextAndKeepsTheFile) {
  ASSERT_TRUE(store.save_config(with([](auto& c) { c.collapsed = true; })).ok());
  const std::string before = read_file(file());
  // A regular file stands where a folder would be needed, so creating "inner" below it fails
  // whatever rights the user running the test has.
  write_file(temp.path / "blocker", "a file where a folder should be");
  ConfigStore blocked([this] { return std::optional(temp.path / "blocker" / "inner"); });
  auto saved = blocked.save_config(FloatingConfig{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Not a directory");
  EXPECT_EQ(read_file(file()), before);
}

TEST(FloatingConfigStore, WithoutAFolderSavesFailAndReadsGiveDefaults) {
  // The function that names the folder may answer none. Reading then falls back to defaults, while
  // saving and updating must report an error because the change would be lost.
  ConfigStore store([] { return std::optional<fs::path>(); });
  EXPECT_EQ(store.config_path(), std::nullopt);
  EXPECT_EQ(store.load_config(), FloatingConfig{});
  EXPECT_EQ(store.save_config(FloatingConfig{}).error(), "No floating configuration directory");
  EXPECT_EQ(store.update_config([](FloatingConfig&) {}).error(), "No floating configuration directory");
}

TEST_F(StoreFixture, AWriterKilledMidWayLeavesTheOldFileWhole) {
  ASSERT_TRUE(store.save_config(with([](auto& c) { c.x = 12.5; })).ok());
  const std::string before = read_file(file());
  // Makes sure that a configuration text is far longer than the 40 bytes allowed below, so the
  // writer is stopped in the middle and not after the end.
  ASSERT_GT(before.size(), 100u);

  // The kernel lets the writer put 40 bytes in a file, then ends it with SIGXFSZ.
  test::Child writer({LV_BINARY_DIR "/tests/floating_config_writer", folder.string(), "40"});
  const std::string said = writer.rest();
  // A child ended by a signal is reported as 128 plus the signal number, as shells do. The output
  // is added to the message to show what the writer said.
  EXPECT_EQ(writer.wait(), 128 + SIGXFSZ) << said;
  // The writer prints "saved" when it completes, so its absence confirms that the save was cut
  // short.
  EXPECT_EQ(said.find("saved"), std::string::npos);

  // The old bytes are untouched, which a save writing straight into floating.json could not
  // achieve: it would have left 40 bytes of new text there.
  EXPECT_EQ(read_file(file()), before);
  EXPECT_EQ(store.load_config().x, 12.5);
  // The next save completes and replaces the half-written leftover.
  test::Child complete({LV_BINARY_DIR "/tests/floating_config_writer", folder.string(), "100000"});
  EXPECT_EQ(complete.rest(), "saved\n");
  EXPECT_EQ(complete.wait(), 0);
  // The placement comes from the writer process, so finding it shows that its file has taken the
  // place of the old one.
  EXPECT_EQ(store.load_config().placement, (CapsulePlacement{1820, 96, "right"}));
}

}  // namespace
}  // namespace lv::floating
