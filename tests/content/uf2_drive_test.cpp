// The bootloader drive writer against folders laid out like mounted volumes, with images made by
// the independent `uf2` package (written at build time into the build tree's uf2-images folder).
#include "content/uf2_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "content/content_service.h"
#include "core/base64.h"
#include "core/command_body.h"
#include "core/sha256.h"
#include "support/app_harness.h"
#include "support/result_text.h"
#include "support/temp_folder.h"

namespace lv::content {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kImages = fs::path(LV_BINARY_DIR) / "uf2-images";

Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string hash_of(const Bytes& data) { return sha256_hex(sha256_digest(data)); }

class Uf2Drive : public ::testing::Test {
 protected:
  fs::path volume(const std::string& name, bool info = true, bool current = false) {
    fs::path v = root() / name;
    fs::create_directories(v);
    if (info) write_file(v / "INFO_UF2.TXT", "UF2 Bootloader 0.9.2\nBoard-ID: nRF52840\n");
    if (current) write_file(v / "CURRENT.UF2", "");
    return v;
  }
  fs::path root() const { return tmp_.path / "media"; }
  MountRootDrives drives() const { return MountRootDrives({root()}); }
  std::optional<std::string> write(const std::string& drive, const Bytes& data, const std::string& sha) {
    return lv::test::error_text(write_uf2_to_drive(drives(), drive, data, sha));
  }

  lv::test::TempFolder tmp_{"lv-uf2"};
  Bytes image_ = read_file(kImages / "valid-2.uf2");
};

TEST_F(Uf2Drive, FindsTheFirstMarkedVolumeOnce) {
  EXPECT_EQ(find_uf2_drive(drives()), std::nullopt) << "no mount root at all";
  fs::create_directories(root() / "USB-STICK");
  EXPECT_EQ(find_uf2_drive(drives()), std::nullopt) << "a volume without markers";

  const fs::path v = volume("NRF52BOOT", false, true);  // marked by CURRENT.UF2 only
  EXPECT_EQ(find_uf2_drive(drives()), fs::canonical(v).string());
  // A root listed twice, or reached another way, gives the same drive once.
  fs::create_symlink(root(), tmp_.path / "media-again");
  MountRootDrives twice({root(), tmp_.path / "media-again"});
  EXPECT_EQ(canonical_uf2_drives(twice).size(), 1u);
}

TEST_F(Uf2Drive, ChecksRunInOrderAndTheFirstFailureIsTheAnswer) {
  const fs::path drive = volume("NRF52BOOT");
  struct Case {
    std::string name;
    Bytes data;
    std::string sha;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"wrong hash of a valid image", image_, hash_of(Bytes{1}), "SHA-256 mismatch"},
      {"hash of 63 digits", image_, hash_of(image_).substr(1), "A valid SHA-256 is required"},
      {"bad hash before a bad image", Bytes(511), "x", "A valid SHA-256 is required"},
  };
  std::ifstream faults(kImages / "faults.tsv");
  for (std::string line; std::getline(faults, line);) {
    const auto tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    Bytes data = read_file(kImages / (name + ".uf2"));
    cases.push_back({name, data, hash_of(data), line.substr(tab + 1)});
  }
  ASSERT_GE(cases.size(), 14u) << "the fault table was not written";
  for (const auto& c : cases) {
    EXPECT_EQ(write(drive.string(), c.data, c.sha), c.expected) << c.name;
    EXPECT_FALSE(fs::exists(drive / "firmware.uf2")) << c.name << ": nothing may be written";
  }
}

TEST_F(Uf2Drive, RefusesAnythingButTheOneMarkedDrive) {
  const std::string sha = hash_of(image_);
  const auto missing = write((root() / "GONE").string(), image_, sha);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->rfind("Invalid UF2 drive path: ", 0), 0u) << *missing;

  fs::create_directories(root());
  EXPECT_EQ(write(root().string(), image_, sha),
            "Expected exactly one UF2 bootloader drive, found 0; disconnect other UF2 devices");

  const fs::path only_current = volume("CURRENT-ONLY", false, true);
  EXPECT_EQ(write(only_current.string(), image_, sha), "UF2 drive is missing INFO_UF2.TXT");
  fs::remove_all(only_current);

  const fs::path drive = volume("NRF52BOOT");
  EXPECT_EQ(write(root().string(), image_, sha), "Selected path is not the detected UF2 bootloader drive");
  const fs::path second = volume("OTHERBOOT");
  EXPECT_EQ(write(drive.string(), image_, sha),
            "Expected exactly one UF2 bootloader drive, found 2; disconnect other UF2 devices");
  fs::remove_all(second);
  EXPECT_FALSE(fs::exists(drive / "firmware.uf2"));

  // A link the user holds to the one drive names that drive.
  fs::create_symlink(drive, tmp_.path / "link-to-drive");
  EXPECT_EQ(write((tmp_.path / "link-to-drive").string(), image_, sha), std::nullopt);
  EXPECT_EQ(read_file(drive / "firmware.uf2"), image_);
}

TEST_F(Uf2Drive, NeverWritesThroughAPlantedLink) {
  const std::string sha = hash_of(image_);
  const fs::path elsewhere = tmp_.path / "elsewhere";
  fs::create_directories(elsewhere);
  write_file(elsewhere / "victim", "kept");

  // At the image's name: the open refuses the link and the file it points to is untouched.
  const fs::path drive = volume("NRF52BOOT");
  fs::create_symlink(elsewhere / "victim", drive / "firmware.uf2");
  const auto through_file = write(drive.string(), image_, sha);
  ASSERT_TRUE(through_file.has_value());
  EXPECT_EQ(read_file(elsewhere / "victim"), Bytes({'k', 'e', 'p', 't'}));
  fs::remove_all(drive);

  // As the volume folder: a link under the mount root is no mounted drive.
  write_file(elsewhere / "INFO_UF2.TXT", "UF2 Bootloader\n");
  fs::create_symlink(elsewhere, root() / "NRF52BOOT");
  EXPECT_EQ(find_uf2_drive(drives()), std::nullopt);
  EXPECT_EQ(write((root() / "NRF52BOOT").string(), image_, sha),
            "Expected exactly one UF2 bootloader drive, found 0; disconnect other UF2 devices");
  EXPECT_FALSE(fs::exists(elsewhere / "firmware.uf2"));
}

TEST_F(Uf2Drive, WritesTheWholeImage) {
  const fs::path drive = volume("NRF52BOOT");
  const Bytes big = read_file(kImages / "valid-1mib.uf2");
  write_file(drive / "firmware.uf2", std::string(3 * 1024 * 1024, 'x'));  // an earlier, longer image is replaced
  auto written = write_uf2_to_drive(drives(), drive.string(), big, hash_of(big));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(drive / "firmware.uf2"), big);
}

// Through the dispatcher: the command is answered only once the image is written, while the main
// loop goes on serving other commands. A FIFO at the image's name holds the write open until the
// test reads it.
TEST_F(Uf2Drive, TheMainLoopKeepsAnsweringWhileTheWriteRuns) {
  lv::test::AppHarness h;
  ContentService service(h.runtime, {h.shell, h.shell}, {}, std::make_shared<MountRootDrives>(std::vector{root()}));
  install_content_commands(h.table, service);
  const fs::path drive = volume("NRF52BOOT");
  ASSERT_EQ(::mkfifo((drive / "firmware.uf2").c_str(), 0600), 0);

  json data = json::array();
  for (auto b : image_) data.push_back(b);
  auto pending =
      h.start("write_uf2_to_drive", json{{"drive", drive.string()}, {"data", data}, {"sha256", hash_of(image_)}});
  ASSERT_TRUE(pending.has_value());

  Answer found = h.call("find_uf2_drive");  // the main loop is free
  EXPECT_EQ(found.value, fs::canonical(drive).string());
  ASSERT_EQ(pending->wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << pending->get().value;

  Bytes received;
  std::thread reader([&] {
    const int fd = ::open((drive / "firmware.uf2").c_str(), O_RDONLY);
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) received.insert(received.end(), buf, buf + n);
    ::close(fd);
  });
  while (pending->wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) h.shell.run_pending();
  reader.join();
  h.shell.run_pending();
  Answer answer = pending->get();
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(received, image_);
  EXPECT_TRUE(h.event_names().empty()) << "a write is answered, never reported as it goes";
}

// The largest image the store may send, handed over as the channel does: its bytes beside the JSON
// arguments, as Base64 text larger than a JSON body may be.
TEST_F(Uf2Drive, TheCommandWritesTheLargestImageSentAsBytes) {
  lv::test::AppHarness h;
  ContentService service(h.runtime, {h.shell, h.shell}, {}, std::make_shared<MountRootDrives>(std::vector{root()}));
  install_content_commands(h.table, service);
  const fs::path drive = volume("NRF52BOOT");
  const Bytes largest = read_file(kImages / "valid-8mib.uf2");
  ASSERT_EQ(largest.size(), lv::kMaxCommandBytes);
  const std::string text = lv::encode_base64(largest);
  ASSERT_GT(text.size(), lv::kMaxJsonBodyBytes);
  auto body = lv::add_byte_fields("write_uf2_to_drive", json{{"drive", drive.string()}, {"sha256", hash_of(largest)}},
                                  {{"data", text}});
  ASSERT_TRUE(body.value) << body.error;

  auto pending = h.start("write_uf2_to_drive", std::move(*body.value));
  ASSERT_TRUE(pending.has_value());
  while (pending->wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) h.shell.run_pending();
  h.shell.run_pending();
  Answer answer = pending->get();
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(read_file(drive / "firmware.uf2"), largest);
}

}  // namespace
}  // namespace lv::content
