// Downloads land in the user's download folder under a name that never replaces a file there.
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace lv::shell {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Downloads, NamesNeverReplaceAFileAndNeverLeaveTheFolder) {
  lv::test::TempFolder tmp("lv-downloads");
  const fs::path folder = tmp.path / "Downloads";  // created on first use
  const std::string name = "lumivorne-layers-0aff-2025-03-01.json";
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // The order matters, as all cases share one folder and each leaves its file behind. The same
  // name asked for three times gives the plain name, then (1), then (2), and ".." gets "download
  // (1)" because the empty suggestion before it already took "download".
  const std::vector<Case> cases = {
      {name, name},
      {name, "lumivorne-layers-0aff-2025-03-01 (1).json"},
      {name, "lumivorne-layers-0aff-2025-03-01 (2).json"},
      {"../../etc/passwd", "passwd"},
      {".hidden", "hidden"},
      {"", "download"},
      {"..", "download (1)"},
      {std::string("a\nb\x01.txt"), "a_b_.txt"},
  };
  for (const auto& c : cases) {
    // Only a name is reserved from the suggestion: "../../etc/passwd" keeps its last part, so the
    // result is still directly inside the folder.
    auto reserved = reserve_download_file(folder, c.suggested);
    ASSERT_TRUE(reserved.ok()) << c.suggested << ": " << reserved.error();
    EXPECT_EQ(reserved.value(), folder / c.expected) << c.suggested;
    EXPECT_EQ(read(reserved.value()), "") << "reserved empty";
    std::ofstream(reserved.value()) << "{\"schema\":1}";  // as the download fills it
  }
  EXPECT_EQ(read(folder / name), "{\"schema\":1}") << "the first file is untouched";
}

TEST(Downloads, ALinkAtTheNameIsPassedOverNotFollowed) {
  lv::test::TempFolder tmp("lv-downloads");
  std::ofstream(tmp.path / "victim") << "kept";
  fs::create_directories(tmp.path / "Downloads");
  // The link's target exists, so opening "backup.json" for writing would reach through it and
  // empty the victim. The link must count as a taken name, which moves the download on to (1).
  fs::create_symlink(tmp.path / "victim", tmp.path / "Downloads" / "backup.json");
  auto reserved = reserve_download_file(tmp.path / "Downloads", "backup.json");
  ASSERT_TRUE(reserved.ok()) << reserved.error();
  EXPECT_EQ(reserved.value(), tmp.path / "Downloads" / "backup (1).json");
  EXPECT_EQ(read(tmp.path / "victim"), "kept");
}

}  // namespace
}  // namespace lv::shell
