// Where downloads go: the XDG download folder when user-dirs.dirs names a usable one, else ~/Downloads,
// and never anywhere without a home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/user_folders.h"
#include "support/temp_folder.h"

namespace lv::test {
namespace {

namespace fs = std::filesystem;

// The name also becomes the suffix of the test's name, where GoogleTest takes only letters, digits
// and underscores, and no suffix twice.
struct Case {
  const char* name;
  const char* user_dirs;  // nullptr: no file
  bool home_set;
  const char* expected;  // relative to the home folder; "/..." absolute; nullptr: none
};

class DownloadsFolder : public ::testing::TestWithParam<Case> {};

TEST_P(DownloadsFolder, Resolves) {
  const Case& c = GetParam();
  TempFolder root("lv-downloads");
  // This folder is never created, so the answers under it must not depend on its being there.
  const fs::path home = root.path / "home";
  ::setenv("XDG_CONFIG_HOME", (root.path / "config").c_str(), 1);
  // HOME is removed explicitly, since the test process usually inherits one.
  if (c.home_set)
    ::setenv("HOME", home.c_str(), 1);
  else
    ::unsetenv("HOME");
  // Without a file the config folder is missing as well.
  if (c.user_dirs) {
    fs::create_directories(root.path / "config");
    std::ofstream(root.path / "config" / "user-dirs.dirs") << c.user_dirs;
  }
  const auto found = downloads_folder();
  if (!c.expected) {
    EXPECT_FALSE(found) << *found;
    return;
  }
  ASSERT_TRUE(found);
  const std::string expected = c.expected;
  EXPECT_EQ(*found, expected.starts_with('/') ? fs::path(expected) : home / expected);
}

// A value counts only when quoted and either absolute or starting with $HOME; others fall back to
// Downloads. "$HOME/" is the home folder itself, which also means the fallback. Without HOME, both
// the fallback and a $HOME value have nothing to stand on, but /srv/dl still resolves.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadsFolder,
    ::testing::Values(
        Case{"XdgFile",
             "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
             true, "下载"},
        Case{"XdgAbsolute", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", true, "/srv/dl"},
        Case{"NoFile", nullptr, true, "Downloads"},
        Case{"XdgRelative", "XDG_DOWNLOAD_DIR=\"Downloads/elsewhere\"\n", true, "Downloads"},
        Case{"XdgUnquoted", "XDG_DOWNLOAD_DIR=$HOME/x\n", true, "Downloads"},
        Case{"XdgSwitchedOff", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", true, "Downloads"},
        Case{"HomeUnset", nullptr, false, nullptr},
        Case{"HomeUnsetXdgNeedsHome", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", false, nullptr},
        Case{"HomeUnsetXdgAbsolute", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", false, "/srv/dl"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lv::test
