// Finding the resource folder from the executable's path, in the build tree's layout and in the layout
// `cmake --install` makes.
#include "shell/resource_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/child_process.h"
#include "support/temp_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

TEST(ResourceFolder, CandidatesInOrder) {
  test::TempFolder t("lv-resources");
  const fs::path& r = t.path;
  fs::create_directories(r / "build/resources");
  fs::create_directories(r / "prefix/bin");
  fs::create_directories(r / "prefix/share/lumivorne-studio/resources");
  fs::create_directories(r / "moved/bin");
  fs::create_directories(r / "elsewhere/share/lumivorne-studio/resources");
  struct Case {
    fs::path executable, prefix;
    std::optional<fs::path> folder;
  };
  // The executables are never created, so the answer rests on the folders around their paths.
  // "elsewhere" holds valid resources in the first two cases too, which shows that a folder found
  // from the executable wins over the prefix. The result is the parent of "resources", not that
  // folder itself.
  const std::vector<Case> cases = {
      {r / "build/lumivorne-studio", r / "elsewhere", r / "build"},
      {r / "prefix/bin/lumivorne-studio", r / "elsewhere", r / "prefix/share/lumivorne-studio"},
      {r / "moved/bin/lumivorne-studio", r / "elsewhere", r / "elsewhere/share/lumivorne-studio"},
      {r / "moved/bin/lumivorne-studio", r / "nowhere", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::resolve_resource_folder(c.executable, c.prefix), c.folder) << c.executable;
}

TEST(ResourceFolder, InstalledTreeHoldsTheMonitorBundle) {
  test::TempFolder t("lv-resources");
  const auto r =
      run_child({{"cmake", "--install", LV_BINARY_DIR, "--prefix", t.path.string()}, {}, std::chrono::minutes(2)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The prefix passed here does not exist, so a match can only come from the executable's own
  // place in the installed tree.
  const auto folder = shell::resolve_resource_folder(t.path / "bin/lumivorne-studio", "/nonexistent");
  // Fatal on a mismatch, since the folder is dereferenced below.
  ASSERT_EQ(folder, t.path / "share/lumivorne-studio");
  EXPECT_TRUE(fs::is_regular_file(t.path / "bin/lumivorne-studio"));
  for (auto name : {"lumivorne-monitor", "install_launchagent.sh", "uninstall_launchagent.sh"}) {
    struct stat st {};
    ASSERT_EQ(::stat((*folder / "resources/monitor/linux" / name).c_str(), &st), 0) << name;
    // The mask drops the file type bits that stat also reports, leaving the permissions alone.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << name;
  }
  EXPECT_FALSE(fs::exists(*folder / "resources/monitor/linux/.keep"));
  // The monitor shipped is the program itself, never the test stand-in.
  std::ifstream program(*folder / "resources/monitor/linux/lumivorne-monitor", std::ios::binary);
  // Sized beforehand because read fills it in place; a file that is absent or too short leaves
  // zero bytes, which fail the comparison.
  std::string magic(4, '\0');
  program.read(magic.data(), 4);
  EXPECT_EQ(magic, "\177ELF");
}

}  // namespace
}  // namespace lv
