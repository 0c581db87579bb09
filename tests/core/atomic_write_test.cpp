// Replacing a file atomically: whole old or whole new content for every reader, with writers racing,
// the target's mode kept, a link at the target replaced rather than followed, and nothing left behind.
#include "core/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lv {
namespace {

namespace fs = std::filesystem;

// These tests judge atomic_write by what the file system shows afterwards: the target's content,
// its mode and the names left in its folder. Content is read back whole through a helper that
// gives an empty string when the file cannot be opened. No expected content is empty, so a missing
// target fails a comparison just as a damaged one does. Every test works in its own temporary
// folder, removed when the test ends.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct TempFolder {
  TempFolder() {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/lv-atomic-XXXXXX";
    root = ::mkdtemp(pattern);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Every entry of the folder but the named ones.
  std::vector<std::string> others(std::initializer_list<std::string> keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root))
      if (std::find(keep.begin(), keep.end(), e.path().filename().string()) == keep.end())
        out.push_back(e.path().filename().string());
    return out;
  }
  fs::path root;
};

TEST(AtomicWrite, ReplacesWholeAndKeepsAnOpenReaderOnTheOldContent) {
  TempFolder dir;
  // Neither "a" nor "b" exists yet, so the first write also has to create the folders.
  const fs::path target = dir.root / "a" / "b" / "harness_map.json";
  ASSERT_TRUE(atomic_write(target, "{\"old\":1}").ok());
  EXPECT_EQ(slurp(target), "{\"old\":1}");
  // Opened before the second write but read only after it, so it shows whether the old file's
  // content survived.
  std::ifstream reader(target);
  ASSERT_TRUE(atomic_write(target, "{\"new\":2}").ok());
  EXPECT_EQ(slurp(target), "{\"new\":2}");
  std::string old_content;
  std::getline(reader, old_content);
  EXPECT_EQ(old_content, "{\"old\":1}") << "the target is renamed over, never rewritten in place";
}

TEST(AtomicWrite, RefusesPathsWithoutAFolderAndReportsSystemFailures) {
  TempFolder dir;
  const auto refused = atomic_write("harness_map.json", "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid file path");
  // A regular file stands where the parent folder would have to be, so the write cannot succeed.
  const fs::path blocked = dir.root / "file-not-folder";
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(atomic_write(blocked / "child.txt", "x").ok());
}

TEST(AtomicWrite, TwoWritersAndAReaderNeverSeeATornOrMissingFile) {
  TempFolder dir;
  const fs::path target = dir.root / "shared.json";
  // Each content is one repeated letter, so a shortened or mixed read equals neither string.
  const std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  // The target must exist before the reader starts, or its first reads would be empty and count as
  // torn.
  ASSERT_TRUE(atomic_write(target, a).ok());
  std::atomic<bool> done{false};
  std::atomic<int> failed_writes{0}, torn_reads{0}, reads{0};
  auto writer = [&](const std::string& content) {
    for (int i = 0; i < 300; ++i)
      if (!atomic_write(target, content).ok()) ++failed_writes;
  };
  std::thread reader([&] {
    while (!done) {
      const std::string seen = slurp(target);
      ++reads;
      if (seen != a && seen != b) ++torn_reads;
    }
  });
  std::thread first(writer, a), second(writer, b);
  first.join();
  second.join();
  // Set only after both writers end, so the reader runs throughout their writes; without it the
  // join below would never return.
  done = true;
  reader.join();
  EXPECT_EQ(failed_writes, 0);
  EXPECT_EQ(torn_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(dir.others({"shared.json"}), std::vector<std::string>{}) << "no temporary file is left";
}

TEST(AtomicWrite, KeepsTheTargetsModeAndGivesANewFileTheUsualOne) {
  TempFolder dir;
  const fs::path target = dir.root / "lumivorne-monitor";
  // The mask is fixed because a new file's mode depends on it: 0666 without the bits of 022 is
  // 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(atomic_write(target, "new file").ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  ASSERT_TRUE(atomic_write(target, "replaced").ok());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // A new file would get 0644 here, so 0755 can only come from the replaced target.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ::umask(old_mask);
}

TEST(AtomicWrite, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempFolder dir;
  const fs::path elsewhere = dir.root / "elsewhere.txt";
  std::ofstream(elsewhere) << "not yours";
  const fs::path target = dir.root / "harness_map.json";
  fs::create_symlink(elsewhere, target);
  ASSERT_TRUE(atomic_write(target, "{}").ok());
  EXPECT_EQ(slurp(elsewhere), "not yours");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(slurp(target), "{}");
}

TEST(AtomicWrite, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  TempFolder dir;
  const fs::path target = dir.root / "daily.json";
  ASSERT_TRUE(atomic_write(target, "small").ok());
  // A file-size limit makes the write itself fail half-way, as a full disk would.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // 64 KiB against a limit of 4096 bytes. The result is checked after the limit is lifted, because
  // it applies to every file this process writes.
  const auto written = atomic_write(target, std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // By default SIGXFSZ ends the process; while it is ignored, the write returns an error instead.
  // The handler comes back only once the limit is restored.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(slurp(target), "small");
  EXPECT_EQ(dir.others({"daily.json"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lv
