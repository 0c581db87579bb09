// The installer download against a loopback HTTPS store: streaming, caps, the hash check before the
// final name, throttled progress, and a hidden temporary file that is never reached through a link.
#include "content/installer_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "content/support/loopback_store.h"
#include "core/sha256.h"
#include "support/temp_folder.h"

namespace lv::test {
namespace {

using content::ClientDownloadProgress;
using content::InstallerDownloadHooks;

// The fixed seed gives the same bytes, and so the same hash, in each run. Each draw is cut to its
// low eight bits, so zero bytes and line breaks occur too and text handling of the body would
// show.
std::string noise(std::size_t size) {
  std::mt19937 random(11);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(random());
  return s;
}

std::string sha256_of(const std::string& data) {
  const Bytes bytes(data.begin(), data.end());
  return sha256_hex(sha256_digest(bytes));
}

// Directory order is unspecified, hence the sort. Hidden names are listed as well, so a leftover
// ".Setup.exe.download" would make the comparisons fail.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Everything here is new for each test. The store starts only with serve(), which must therefore
// run before download() or store_->put(). The hooks write into the fixture's vectors, so what a
// download reported can be checked after it returns.
class InstallerDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pki_ = std::make_unique<TestPki>(folder_.path / "pki");
    std::tie(cert_, key_) = pki_->issue(kStoreHost);
    fs::create_directories(downloads());
  }
  // Routes are JSON text for answers that need a special status, header or length; tests that only
  // need plain files leave it empty and use put().
  void serve(const std::string& routes = "") {
    store_ = std::make_unique<LoopbackStore>(folder_.path / "store", LoopbackStore::Options{cert_, key_, routes});
  }
  fs::path downloads() const { return folder_.path / "Downloads"; }

  // A virtual clock that moves 10 ms each time it is read, so the throttle's choices do not depend on
  // how fast this machine is.
  InstallerDownloadHooks hooks() {
    InstallerDownloadHooks h;
    // Both vectors grow together: event_ticks_[i] is the number of clock readings made when
    // events_[i] was reported.
    h.progress = [this](const ClientDownloadProgress& p) {
      events_.push_back(p);
      event_ticks_.push_back(ticks_);
    };
    h.open_folder = [this](const fs::path& folder) { opened_.push_back(folder); };
    // Points the download at the test's own folder instead of the user's real one.
    h.downloads_dir = [this] { return std::optional(downloads()); };
    // The counter is raised before use, so the first reading is 10 ms and the sixth 60 ms.
    h.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * ++ticks_)); };
    return h;
  }

  Result<std::string> download(const std::string& platform, const std::string& filename, const std::string& sha256,
                               const InstallerDownloadHooks& h) {
    return content::client_download_installer_blocking(content::installer_source(store_->source(pki_->ca_pem())),
                                                       platform, filename, sha256, h);
  }

  // Declared first and so destroyed last, after the store and PKI that were given paths inside it.
  TempFolder folder_{"lv-installer"};
  std::unique_ptr<TestPki> pki_;
  std::string cert_, key_;
  std::unique_ptr<LoopbackStore> store_;
  std::vector<ClientDownloadProgress> events_;
  std::vector<long> event_ticks_;
  std::vector<fs::path> opened_;
  long ticks_ = 0;
};

TEST_F(InstallerDownloadTest, VerifiedDownloadWithThrottledProgress) {
  serve();
  // That is 3145728 + 17 = 3145745 bytes, large enough for several progress events and not a
  // multiple of any usual buffer size, so the last read is a partial one.
  const std::string body = noise(3 * 1024 * 1024 + 17);
  store_->put("Lumivorne/app/windows/sub/Setup.exe", body);

  // Blanks and a line break around the hash must be tolerated. The "sub/" part belongs to the key
  // only: the file is saved as plain "Setup.exe".
  auto saved = download("windows", "sub/Setup.exe", "  " + sha256_of(body) + "\n", hooks());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), (downloads() / "Setup.exe").string());
  EXPECT_EQ(read_file(downloads() / "Setup.exe"), body);
  // The final name is the sole entry, so the temporary file was renamed or removed.
  EXPECT_EQ(entries_of(downloads()), std::vector<std::string>{"Setup.exe"});
  EXPECT_EQ(opened_, std::vector<fs::path>{downloads()}) << "the folder is opened, not the file";
  EXPECT_EQ(store_->requests(), std::vector<std::string>{"/Lumivorne/app/windows/sub/Setup.exe"});

  ASSERT_GE(events_.size(), 2u);
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const auto& e = events_[i];
    EXPECT_EQ(e.filename, "Setup.exe");
    EXPECT_EQ(e.total, body.size());
    // Whole-number division rounds down, so 100 appears only when the last byte has arrived:
    // 3145744 of 3145745 bytes still gives 99.
    EXPECT_EQ(e.percent, static_cast<int>(e.downloaded * 100 / body.size()));
    if (i == 0) continue;
    // Strictly greater, so the closing event must not repeat a count that was already reported.
    EXPECT_GT(e.downloaded, events_[i - 1].downloaded);
    // At most one event per 50 ms of the clock, i.e. every fifth reading; the last one comes regardless.
    if (i + 1 < events_.size()) {
      // Five readings of 10 ms make the 50 ms gap. The last event is left out because it may
      // follow its predecessor sooner.
      EXPECT_GE(event_ticks_[i] - event_ticks_[i - 1], 5) << i;
    }
  }
  // One event per five readings, plus the first and the last: 100 readings allow at most 22.
  EXPECT_LE(static_cast<long>(events_.size()), ticks_ / 5 + 2);
  EXPECT_EQ(events_.back().downloaded, body.size());
  EXPECT_EQ(events_.back().percent, 100);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(to_json(events_.back()).dump(),
            R"({"downloaded":3145745,"total":3145745,"percent":100,"filename":"Setup.exe"})");
}

TEST_F(InstallerDownloadTest, WithoutADeclaredLengthTotalAndPercentAreNull) {
  serve(R"({"/Lumivorne/app/macos/App.DMG": {"body": "disk image", "declare": "none"}})");
  // The upper-case extension is accepted here too.
  auto saved = download("macos", "App.DMG", sha256_of("disk image"), hooks());
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_FALSE(events_.empty());
  for (const auto& e : events_) {
    EXPECT_FALSE(e.total);
    EXPECT_FALSE(e.percent);
  }
  // "disk image" is ten bytes long; the running count is still reported when the total is unknown.
  EXPECT_EQ(events_.back().downloaded, 10u);
}

TEST_F(InstallerDownloadTest, AMismatchKeepsTheOlderFile) {
  serve();
  store_->put("Lumivorne/app/windows/Setup.exe", "new installer");
  write_file(downloads() / "Setup.exe", "older installer");
  // Sixty-four letters A form a well-shaped hash, so the call gets past the form check and fails
  // only when the downloaded bytes are compared.
  auto saved = download("windows", "Setup.exe", std::string(64, 'A'), hooks());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "文件校验失败（SHA-256 不一致），请重试");
  // The older file survives because the hash is checked before anything takes the final name.
  EXPECT_EQ(read_file(downloads() / "Setup.exe"), "older installer");
  EXPECT_EQ(entries_of(downloads()), std::vector<std::string>{"Setup.exe"});
  EXPECT_TRUE(opened_.empty());
}

TEST_F(InstallerDownloadTest, OversizedBodiesLeaveNoTemporaryFile) {
  // 536870913 is 512 MiB plus one byte, while the body sent is a single byte, so the refusal must
  // rest on the declared length. The second route declares no length and gets its body from put()
  // below.
  serve(R"({"/Lumivorne/app/windows/declared.exe": {"body": "x", "declare": 536870913},
            "/Lumivorne/app/windows/long.exe": {"declare": "none"}})");
  // A stale temporary file from an interrupted attempt goes as well.
  write_file(downloads() / ".declared.exe.download", "stale");
  auto declared = download("windows", "declared.exe", std::string(64, 'a'), hooks());
  EXPECT_EQ(declared.error(), "安装包超过大小限制");

  store_->put("Lumivorne/app/windows/long.exe", noise(65537));
  InstallerDownloadHooks capped = hooks();
  // One byte less than the body of 65537. With no declared length, the excess can only be found
  // while the body streams in.
  capped.size_cap = 65536;
  auto long_body = download("windows", "long.exe", std::string(64, 'a'), capped);
  EXPECT_EQ(long_body.error(), "安装包超过大小限制");
  // Covers both downloads as well as the stale file planted above.
  EXPECT_TRUE(entries_of(downloads()).empty());
  // The piece that crosses the cap must be refused before it is reported as progress.
  for (const auto& e : events_) EXPECT_LE(e.downloaded, 65536u);
}

TEST_F(InstallerDownloadTest, ALinkAtTheTemporaryNameIsNotFollowed) {
  serve();
  store_->put("Lumivorne/app/windows/Setup.msi", "installer");
  write_file(folder_.path / "victim", "untouched");
  // The temporary name is a dot, the file name and ".download". With a link planted there, opening
  // it for writing in the ordinary way would overwrite the victim.
  fs::create_symlink(folder_.path / "victim", downloads() / ".Setup.msi.download");
  auto saved = download("windows", "Setup.msi", sha256_of("installer"), hooks());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(folder_.path / "victim"), "untouched");
  EXPECT_EQ(read_file(downloads() / "Setup.msi"), "installer");
  // Had the link itself been renamed into place, the content could still look right, so the type
  // of the final file is checked too.
  EXPECT_FALSE(fs::is_symlink(downloads() / "Setup.msi"));
}

TEST_F(InstallerDownloadTest, ADownloadFolderThatIsALinkIsRefused) {
  serve();
  store_->put("Lumivorne/app/windows/Setup.exe", "installer");
  const fs::path elsewhere = folder_.path / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path link = folder_.path / "LinkedDownloads";
  fs::create_directory_symlink(elsewhere, link);
  // The second spelling matters because a trailing slash makes the system resolve the link, so a
  // check on the raw path would see an ordinary folder. Both spellings must give the same message,
  // without the slash.
  for (const fs::path& dir : {link, fs::path(link.string() + "/")}) {
    InstallerDownloadHooks linked = hooks();
    linked.downloads_dir = [dir] { return std::optional(dir); };
    auto saved = download("windows", "Setup.exe", sha256_of("installer"), linked);
    ASSERT_FALSE(saved.ok()) << dir;
    EXPECT_EQ(saved.error(), "下载文件夹不能是符号链接：" + link.string()) << dir;
  }
  EXPECT_TRUE(entries_of(elsewhere).empty());
  // The folder is checked before the network is used.
  EXPECT_TRUE(store_->requests().empty());
}

TEST_F(InstallerDownloadTest, RefusedBeforeOrWithoutTheBody) {
  serve(
      R"({"/Lumivorne/app/windows/moved.exe": {"status": 302, "headers": {"Location": "https://store.lumivorne.test/Lumivorne/app/windows/Setup.exe"}}})");
  store_->put("Lumivorne/app/windows/Setup.exe", "installer");
  const std::string hash = sha256_of("installer");
  struct Case {
    std::string platform, filename, sha256, error;
  };
  // The first case breaks the platform, key and hash rules at once and must report the platform,
  // which fixes the order of the checks. "exe" has no dot and so no extension. "missing.dmg" gets
  // as far as a 404 on linux, so the extension is not tied to the platform. The target of
  // "moved.exe" exists and matches the hash, so following the redirect would have succeeded.
  const std::vector<Case> cases = {
      {"mac", "../bad", "", "Unsupported platform"},
      {"windows", "../Setup.exe", hash, "Invalid OSS object key"},
      {"windows", "Setup.exe", std::string(40, 'a'), "A valid SHA-256 is required"},
      {"windows", "Setup.pkg", hash, "安装包文件类型不受支持"},
      {"windows", "Setup.zip", hash, "安装包文件类型不受支持"},
      {"windows", "exe", hash, "安装包文件类型不受支持"},
      {"windows", "moved.exe", hash, "下载失败：HTTP 302"},
      {"linux", "missing.dmg", hash, "下载失败：HTTP 404"},
  };
  for (const auto& c : cases) {
    auto r = download(c.platform, c.filename, c.sha256, hooks());
    ASSERT_FALSE(r.ok()) << c.filename;
    EXPECT_EQ(r.error(), c.error) << c.filename;
  }
  // The redirect was not followed.
  EXPECT_EQ(store_->requests(),
            (std::vector<std::string>{"/Lumivorne/app/windows/moved.exe", "/Lumivorne/app/linux/missing.dmg"}));
  EXPECT_TRUE(entries_of(downloads()).empty());

  InstallerDownloadHooks homeless = hooks();
  // The return type is spelled out so that the empty result is an optional path, as the hook
  // needs.
  homeless.downloads_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(download("windows", "Setup.exe", hash, homeless).error(), "无法确定用户主目录：HOME 未设置或不是绝对路径");
}

// The folder goes to xdg-open as its one argument; the call does not wait for the program, and one that
// cannot be started is no failure.
TEST(InstallerOpenFolder, StartsXdgOpenOnTheFolder) {
  TempFolder dir("lv-open-folder");
  const fs::path bin = dir.path / "bin";
  fs::create_directories(bin);
  // Written under another name first, so the test never reads a half-written note.
  const fs::path note = dir.path / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >\"" << note.string() << ".part\"\nmv \""
                                  << note.string() << ".part\" \"" << note.string() << "\"\n";
  fs::permissions(bin / "xdg-open", fs::perms(0755));
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

  // The blank in the name would turn one argument into two if the path were split by a shell, and
  // the count in the note would then be 2.
  const fs::path folder = dir.path / "My Downloads";
  fs::create_directories(folder);
  content::open_folder(folder);
  // The program runs on its own after open_folder returns, so the test polls for the note and
  // gives up after 15 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(note) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(read_file(note), "1\n" + folder.string() + "\n");

  ::setenv("PATH", (dir.path / "nothing").c_str(), 1);  // no xdg-open at all
  // Nothing to compare here: the call passes by returning normally.
  content::open_folder(folder);
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace lv::test
