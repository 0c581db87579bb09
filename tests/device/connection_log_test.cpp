// Where the connection log goes, and that a file planted at its name is never followed, waited on or
// written when it is not the user's own regular file.
#include "device/connection_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "monitor/monitor_dir.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Answers an empty string when the file cannot be opened, so a missing log fails a search for its
// text. On a FIFO the open itself would wait for a writer.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder as the working folder, with the variables that place files unset.
struct CleanEnvironment {
  CleanEnvironment() {
    char pattern[] = "/tmp/lv-log-XXXXXX";
    root = ::mkdtemp(pattern);
    previous_cwd = fs::current_path();
    fs::current_path(root);
    for (const char* name : {"APPDATA", "XDG_STATE_HOME", "HOME"}) {
      // Only variables that were set are saved; the destructor leaves the others unset.
      if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
      ::unsetenv(name);
    }
  }
  ~CleanEnvironment() {
    // The working folder is left before it is deleted, as the process would otherwise stay in a
    // folder that is gone.
    fs::current_path(previous_cwd);
    for (const char* name : {"APPDATA", "XDG_STATE_HOME", "HOME"}) ::unsetenv(name);
    for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, previous_cwd;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST(ConnectionLog, PlaceFollowsAppDataThenTheStateFolderThenHome) {
  CleanEnvironment env;
  struct Case {
    std::vector<std::pair<const char*, std::string>> variables;
    std::optional<fs::path> expected;
  };
  const fs::path r = env.root;
  // APPDATA goes first, then an absolute XDG_STATE_HOME, then HOME with .local/state. A relative
  // state folder and an APPDATA that is not UTF-8 are passed over, not refused; an empty HOME
  // counts as none.
  const std::vector<Case> cases = {
      {{{"APPDATA", (r / "roaming").string()}, {"HOME", (r / "home").string()}},
       r / "roaming/LumivorneStudio/connection.log"},
      {{{"XDG_STATE_HOME", (r / "state").string()}, {"HOME", (r / "home").string()}},
       r / "state/com.lumivorne.studio/connection.log"},
      {{{"HOME", (r / "home").string()}}, r / "home/.local/state/com.lumivorne.studio/connection.log"},
      {{{"XDG_STATE_HOME", "relative/state"}, {"HOME", (r / "home").string()}},
       r / "home/.local/state/com.lumivorne.studio/connection.log"},
      {{{"APPDATA", "\xFF"}, {"HOME", (r / "home").string()}},
       r / "home/.local/state/com.lumivorne.studio/connection.log"},
      {{}, std::nullopt},
      {{{"HOME", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The previous case's variables would otherwise take part in this one.
    for (const char* name : {"APPDATA", "XDG_STATE_HOME", "HOME"}) ::unsetenv(name);
    std::string trace;
    for (const auto& [name, value] : c.variables) {
      ::setenv(name, value.c_str(), 1);
      trace += std::string(name) + "=" + value + " ";
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(device::connection_log_path(), c.expected);
    // Called without a place too, where nothing may be written. Where there is one, the test makes
    // none of its folders, so the call has to.
    device::log_connection_event(device::kReleaseMessage);
    if (c.expected) {
      EXPECT_NE(slurp(*c.expected).find(device::kReleaseMessage), std::string::npos);
    }
  }
  EXPECT_FALSE(fs::exists(env.root / "LumivorneStudio")) << "never into the working folder";
}

struct PlantedCase {
  const char* what;
  std::function<void(const fs::path& log, const fs::path& elsewhere)> plant;
};

TEST(ConnectionLog, APlantedLinkFifoOrForeignFileIsLeftAloneAtOnce) {
  const std::vector<PlantedCase> cases = {
      {"link", [](const fs::path& log, const fs::path& elsewhere) { fs::create_symlink(elsewhere, log); }},
      {"fifo", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
      {"another user's file",
       [](const fs::path& log, const fs::path&) {
         std::ofstream(log) << "";
         ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving a file away takes root, so other users skip this case.
    if (std::string(c.what) == "another user's file" && ::geteuid() != 0) continue;
    CleanEnvironment env;
    ::setenv("APPDATA", env.root.c_str(), 1);
    const fs::path log = *device::connection_log_path();
    fs::create_directories(log.parent_path());
    const fs::path elsewhere = env.root / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep\n";
    c.plant(log, elsewhere);
    // Opening a FIFO for writing waits for a reader and none comes; on a second thread the call
    // can be held to a bound of five seconds.
    auto done = std::async(std::launch::async, [] { device::log_connection_event(device::kSerialWriteFailedMessage); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the write waited on the planted file";
    EXPECT_EQ(slurp(elsewhere), "keep\n");
    struct stat st {};
    // lstat looks at the planted entry itself, not at a link's target.
    ASSERT_EQ(::lstat(log.c_str(), &st), 0);
    // Only the foreign file is read back: slurp would wait on the FIFO, and the link's target is
    // checked above.
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(slurp(log), "");
    }
  }
}

TEST(MonitorFolder, AnUnsetHomeIsAnErrorNeverTheWorkingFolder) {
  CleanEnvironment env;
  // The null case must come first: the fresh environment has HOME unset, and nothing in the loop
  // unsets it again.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(home ? home : "(unset)");
    if (home) ::setenv("HOME", home, 1);
    try {
      const auto dir = monitor::monitor_dir();
      ADD_FAILURE() << "answered " << dir;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "无法确定用户主目录：HOME 未设置或不是绝对路径");
    }
    monitor::log_install("INFO", "never written");
  }
  // The working folder is this root, so a relative/home made by mistake would show up here.
  EXPECT_TRUE(fs::is_empty(env.root));
}

}  // namespace
}  // namespace lv
