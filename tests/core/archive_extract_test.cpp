// Unpacking tar archives made by the real tar: links are laid out as given while they stay below the
// folder, also when one link's target is read through another.
#include "core/archive_extract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "support/temp_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Each case builds a small folder of files and links, the system's tar packs it, and the archive
// is unpacked into an empty folder below a temporary one. The case's stage function decides both
// the links and the order in which their entries reach the extractor. That order matters because a
// link's meaning can change when another link is laid out. The expected text therefore names the
// exact entry at which extraction must fail.
struct ArchiveCase {
  // Becomes the test's name suffix in GoogleTest, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  // Lays out the staged folder; answers the entries in archive order.
  std::function<std::vector<std::string>(const fs::path& stage)> stage;
  std::string error;  // empty: every entry is extracted
};

class ArchiveLinks : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveLinks, StayBelowTheFolder) {
  test::TempFolder folder("lv-archive");
  // The target sits two levels down, so a link such as "../escaped" would point into "root", still
  // within the temporary folder.
  const fs::path stage = folder.path / "stage", target = folder.path / "root" / "target";
  fs::create_directories(stage);
  fs::create_directories(target);
  // With -C the entries are stored relative to the staged folder, so "../" in a link counts from
  // the same place after unpacking.
  std::string command = "tar -cf '" + (folder.path / "a.tar").string() + "' -C '" + stage.string() + "'";
  for (const auto& entry : GetParam().stage(stage)) command += " '" + entry + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const Result<void> extracted = extract_archive(folder.path / "a.tar", target);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(extracted.ok()) << extracted.error();
  } else {
    ASSERT_FALSE(extracted.ok());
    EXPECT_EQ(extracted.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveLinks,
    ::testing::Values(ArchiveCase{"UpwardLinkInsideIsKept",
                                  [](const fs::path& s) {
                                    fs::create_directories(s / "lib");
                                    fs::create_directories(s / "bin");
                                    std::ofstream(s / "lib" / "cli.js") << "x";
                                    // Read from "bin", the ".." only climbs back to the unpacked
                                    // folder, so the target is lib/cli.js inside it.
                                    fs::create_symlink("../lib/cli.js", s / "bin" / "npm");
                                    return std::vector<std::string>{"lib", "bin"};
                                  },
                                  ""},
                      ArchiveCase{"LinkClimbingOut",
                                  [](const fs::path& s) {
                                    fs::create_symlink("../escaped", s / "up");
                                    return std::vector<std::string>{"up"};
                                  },
                                  "archive link outside the folder: up"},
                      // "here" names the folder itself, so "here/.." is the folder's parent.
                      ArchiveCase{"LinkClimbingThroughAnEarlierLink",
                                  [](const fs::path& s) {
                                    fs::create_symlink(".", s / "here");
                                    fs::create_symlink("here/..", s / "out");
                                    return std::vector<std::string>{"here", "out"};
                                  },
                                  "archive link outside the folder: out"},
                      ArchiveCase{"LinkClimbingThroughALaterLink",
                                  [](const fs::path& s) {
                                    fs::create_symlink(".", s / "here");
                                    // Read before "here" exists, "here/../escaped" comes down to
                                    // "escaped" inside the folder. Once "here" is a link to ".",
                                    // the same text leads to "../escaped", so the error names
                                    // "here".
                                    fs::create_symlink("here/../escaped", s / "out");
                                    return std::vector<std::string>{"out", "here"};
                                  },
                                  "archive link outside the folder: here"},
                      // A hard link to a link reads the same target from the hard link's own folder.
                      ArchiveCase{"HardLinkToADeeperLink",
                                  [](const fs::path& s) {
                                    fs::create_directories(s / "a" / "b");
                                    // From a/b the target "../x" is a/x, which is inside; from the
                                    // top folder, where "copy" lies, it is outside.
                                    fs::create_symlink("../x", s / "a" / "b" / "up");
                                    fs::create_hard_link(s / "a" / "b" / "up", s / "copy");
                                    // With "a" packed first, tar stores "copy" as a hard link to
                                    // a/b/up.
                                    return std::vector<std::string>{"a", "copy"};
                                  },
                                  "archive link outside the folder: copy"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lv
