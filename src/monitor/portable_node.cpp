/*
 * Puts a private copy of Node.js into the client's configuration folder when bin/node is not there
 * yet. The version comes from the release index, the expected hash from that release's checksum
 * list, and the archive is written to disk only after its hash matches. It is unpacked in a
 * temporary folder, and its bin and lib/node_modules are moved into place. Two guard objects clean
 * up: one deletes the download folder, the other deletes a newly made target unless the
 * installation reached its end.
 */
#include "monitor/portable_node.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/archive_extract.h"
#include "core/sha256.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;
using Fail = Result<void>;

// The download folder: private to this user (mkdtemp, 0700) and removed on every way out.
class DownloadFolder {
 public:
  static Result<DownloadFolder> make(const fs::path& root) {
    std::string pattern = (root / "lv-node-dl-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards the pattern holds the real
    // path.
    if (!::mkdtemp(pattern.data())) return Result<DownloadFolder>::failure(std::strerror(errno));
    return Result<DownloadFolder>::success(DownloadFolder(pattern));
  }
  DownloadFolder() = default;
  // Emptying the source matters: its destructor would otherwise delete the folder the new object
  // now owns.
  DownloadFolder(DownloadFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  DownloadFolder& operator=(DownloadFolder&& other) noexcept {
    // After the swap the other object owns the former folder and removes it when destroyed.
    std::swap(path_, other.path_);
    return *this;
  }
  ~DownloadFolder() {
    std::error_code ignored;
    // An empty path means nothing is owned, as after a move. Errors are ignored since a destructor
    // has no way to report them.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit DownloadFolder(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

// The portable folder, removed again unless the installation that made it completes.
class NewFolder {
 public:
  // A folder that existed before is marked as kept from the start, so a failed installation does
  // not delete what it already held.
  NewFolder(fs::path p, bool made_here) : path_(std::move(p)), kept_(!made_here) {}
  ~NewFolder() {
    std::error_code ignored;
    if (!kept_) fs::remove_all(path_, ignored);
  }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

std::string bytes_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Result<std::string> checksum_for(const CliEnvironment& env, const std::string& version, const std::string& archive) {
  using R = Result<std::string>;
  auto list = env.fetch("/dist/" + version + "/SHASUMS256.txt", kNodeChecksumsLimit);
  if (!list.ok()) return R::failure(fmt::format("获取 Node 官方校验和失败：{}", list.error()));
  auto expected = expected_checksum(bytes_text(list.value()), archive);
  // A list without the archive's name stops the installation, so no archive is installed
  // unchecked.
  if (!expected) return R::failure(fmt::format("官方校验和清单里没有 {}，已中止安装", archive));
  return R::success(*expected);
}

Result<void> write_bytes(const fs::path& file, const Bytes& body) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  // Closing flushes the last buffered bytes, so a full disk may show only here; the stream is
  // tested afterwards for that reason.
  out.close();
  // The stream can fail without setting errno, and EIO then stands in for the reason.
  if (!out) return Fail::failure(std::strerror(errno ? errno : EIO));
  return Fail::success();
}

// The folder the archive unpacked to: "node-" and the version's digits in its name.
std::optional<fs::path> extracted_folder(const fs::path& download, const std::string& version) {
  std::error_code ec;
  for (fs::directory_iterator it(download, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_error;
    // "v22.11.0" loses its "v", and "22.11.0" is found in "node-v22.11.0-linux-x64". The archive
    // lies in the same folder under a similar name, so the directory test is needed to pass over
    // it.
    if (it->is_directory(type_error) && name.starts_with("node-") && name.find(version.substr(1)) != std::string::npos)
      return it->path();
  }
  return std::nullopt;
}

// Moves `from` to `to`, copying when the two are on different file systems.
Result<void> move_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Cleared first because a rename cannot replace a directory that has content. An error here is
  // not examined: the rename resets ec and reports its own result.
  fs::remove_all(to, ec);
  fs::rename(from, to, ec);
  if (!ec) return Fail::success();
  ec.clear();
  // The source stays behind after a copy and goes away with the download folder. Symbolic links
  // are copied as links, not as the files they point to.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return ec ? Fail::failure(ec.message()) : Fail::success();
}

// Keeps bin and lib side by side as in the archive, because npm and npx in bin are relative links
// into ../lib/node_modules.
Result<void> install_layout(const fs::path& extracted, const fs::path& portable) {
  std::error_code ec;
  fs::create_directories(portable / "bin", ec);
  if (ec) return Fail::failure(ec.message());
  for (fs::directory_iterator it(extracted / "bin", ec), end; !ec && it != end; it.increment(ec))
    if (auto moved = move_entry(it->path(), portable / "bin" / it->path().filename()); !moved.ok()) return moved;
  // An iterator error ends the loop quietly, so a missing or unreadable bin folder is noticed only
  // here.
  if (ec) return Fail::failure(ec.message());
  fs::create_directories(portable / "lib", ec);
  if (ec) return Fail::failure(ec.message());
  // An archive without bundled modules is accepted, and only bin is installed.
  if (fs::exists(extracted / "lib" / "node_modules", ec))
    return move_entry(extracted / "lib" / "node_modules", portable / "lib" / "node_modules");
  return Fail::success();
}

Result<void> download_and_install(const CliEnvironment& env, const fs::path& portable) {
  auto index = env.fetch("/dist/index.json", kNodeIndexLimit);
  if (!index.ok()) return Fail::failure(fmt::format("获取 Node 版本列表失败：{}", index.error()));
  auto listed = lts_version(bytes_text(index.value()));
  if (!listed.ok()) return Fail::failure(fmt::format("解析 Node 版本列表失败：{}", listed.error()));
  const auto& version = listed.value();
  if (!version) return Fail::failure("没有解析到 Node LTS 版本");

  const std::string archive = node_archive_name(*version);
  auto download = DownloadFolder::make(env.temp_root.empty() ? fs::temp_directory_path() : env.temp_root);
  if (!download.ok()) return Fail::failure(download.error());
  // Fetched before the archive, so a missing checksum costs no large download.
  auto expected = checksum_for(env, *version, archive);
  if (!expected.ok()) return Fail::failure(expected.error());

  auto body = env.fetch("/dist/" + *version + "/" + archive, kNodeArchiveLimit);
  if (!body.ok()) return Fail::failure(fmt::format("下载 Node 失败：{}", body.error()));
  const std::string actual = sha256_hex(sha256_digest(body.value()));
  if (actual != expected.value())
    return Fail::failure(
        fmt::format("Node "
                    "安装包校验失败，已中止安装。\n官方校验和：{}\n实际下载：{}"
                    "\n可能原因：下载不完整、网络被劫持、或本地代理改写了内容。请检查网络后重试。",
                    expected.value(), actual));

  const fs::path archive_file = download.value().path() / archive;
  if (auto written = write_bytes(archive_file, body.value()); !written.ok()) return written;
  body.value() = {};
  if (auto unpacked = extract_archive(archive_file, download.value().path()); !unpacked.ok())
    return Fail::failure(fmt::format("解压 Node 失败：{}", unpacked.error()));
  auto extracted = extracted_folder(download.value().path(), *version);
  if (!extracted) return Fail::failure("找不到解压后的 Node 目录");

  std::error_code ec;
  // Existence is tested before the next line creates the folder; afterwards it would always look
  // old and never be removed on failure.
  NewFolder made(portable, !fs::exists(portable, ec));
  fs::create_directories(portable, ec);
  if (ec) return Fail::failure(ec.message());
  if (auto installed = install_layout(*extracted, portable); !installed.ok()) return installed;
  // The same path that ensure_portable_node tests, so success here lets the next call return at
  // once.
  if (!fs::exists(portable / "bin" / "node", ec)) return Fail::failure("便携 Node 安装后仍未找到可执行文件");
  made.keep();
  return Fail::success();
}

}  // namespace

Result<void> ensure_portable_node(const CliEnvironment& env) {
  auto portable = portable_node_dir(env);
  if (!portable) return Fail::failure("无法定位客户端配置目录");
  std::error_code ec;
  // An existing bin/node ends the call without any network access, whatever its version.
  if (fs::exists(*portable / "bin" / "node", ec)) return Fail::success();
  return download_and_install(env, *portable);
}

}  // namespace lv::monitor
