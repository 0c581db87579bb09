/*
 * Downloads an installer to a hidden temporary file and renames it only after its SHA-256 matched.
 * client_download_installer_blocking validates the request, opens the folder and passes handlers
 * to stream_get: an accepted answer creates the file, and each piece is counted, hashed, written
 * and then reported. The handlers share local counters, the hash and the throttle by reference,
 * which works because stream_get blocks until the transfer is over. Every early return leaves the
 * clean-up to the TempFile destructor, which needs the Folder's descriptor to be still open.
 */
#include "content/installer_download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "content/http_stream.h"
#include "content/object_key.h"
#include "core/child_process.h"
#include "core/sha256.h"
#include "core/user_folders.h"
#include "core/utf8_check.h"

namespace lv::content {
namespace {

namespace fs = std::filesystem;
using Text = Result<std::string>;

// Bounds only the file name part; oss_url checks the complete key, with its prefix, against its
// own maximum.
constexpr std::size_t kMaxInstallerKeyBytes = 256;
constexpr std::string_view kLinkedFolderText = "下载文件夹不能是符号链接：";

bool is_hex_digest(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool installer_type(std::string_view filename) {
  const std::string lower = ascii_lower(filename);
  for (std::string_view ext : {".exe", ".msi", ".dmg"})
    if (lower.ends_with(ext)) return true;
  return false;
}

// Text of white space alone gives an empty view. For "  ab\n" the first kept index is 2 and the
// last is 3, so the length is 3 - 2 + 1 = 2.
std::string_view trim_ascii(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string system_error(int error) { return std::strerror(error); }

// The download folder opened once, so every later step works inside that very folder: a link swapped in
// for it or for the temporary name afterwards is never followed. A folder that is itself a link is
// refused, so whoever can plant one cannot send the installer elsewhere.
class Folder {
 public:
  // Errors from creating the folder are not looked at, because the open below fails and reports
  // the cause. For "/a/b/" the normal form has an empty file name, so the parent "/a/b" is opened;
  // "/" has no relative part and stays as it is.
  static Result<Folder> open(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    fs::path folder = path.lexically_normal();
    // A trailing slash would make the open follow a link after all.
    if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // errno is saved first because the link test makes system calls that can overwrite it. That
      // test only selects the clearer message; the open has already refused the link.
      const int error = errno;
      if (fs::is_symlink(folder, ec)) return Result<Folder>::failure(std::string(kLinkedFolderText) + folder.string());
      return Result<Folder>::failure(system_error(error));
    }
    return Result<Folder>::success(Folder(fd, folder));
  }
  Folder() = default;
  // The source is left with -1, so its destructor does not close the descriptor that moved.
  Folder(Folder&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}
  Folder& operator=(Folder&& o) noexcept {
    // The swap hands the old descriptor to `o`, whose destructor closes it.
    std::swap(fd_, o.fd_);
    std::swap(path_, o.path_);
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

 private:
  Folder(int fd, fs::path p) : fd_(fd), path_(std::move(p)) {}
  int fd_ = -1;
  fs::path path_;
};

// The hidden file the body streams into; removed unless it was renamed to its final name.
class TempFile {
 public:
  // Keeps a reference to the folder, which must outlive this object and must not be moved from
  // meanwhile, since each step works relative to its descriptor.
  TempFile(const Folder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    // `created_` keeps the destructor from deleting a file that made create() fail by already
    // existing. A failed rename leaves `renamed_` false, so the temporary file is still removed.
    if (created_ && !renamed_) ::unlinkat(folder_.fd(), name_.c_str(), 0);
  }
  // Whatever an earlier attempt left at the name (a file or a link) goes; the outcome is ignored.
  void clear_stale() { ::unlinkat(folder_.fd(), name_.c_str(), 0); }
  // Never through a link and never into an existing file.
  Result<void> create() {
    fd_ = ::openat(folder_.fd(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return Result<void>::failure(system_error(errno));
    created_ = true;
    return Result<void>::success();
  }
  // NOLINTNEXTLINE(readability-make-member-function-const): it writes the file this object owns
  Result<void> write(std::span<const std::uint8_t> piece) {
    // write() may take only part of a piece: if 6 of 10 bytes are written, the loop goes on with
    // the remaining 4. A call interrupted by a signal is repeated with the same bytes.
    while (!piece.empty()) {
      const auto n = ::write(fd_, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Result<void>::failure(system_error(errno));
      piece = piece.subspan(static_cast<std::size_t>(n));
    }
    return Result<void>::success();
  }
  // Closes the file and gives it the final name, replacing an older file of that name in one step.
  Result<void> finish(const std::string& final_name) {
    // The descriptor is set to -1 before the close, so the destructor cannot close it a second
    // time even when this close fails. The result matters because some file systems report write
    // errors only here.
    if (::close(std::exchange(fd_, -1)) != 0) return Result<void>::failure(system_error(errno));
    if (::renameat(folder_.fd(), name_.c_str(), folder_.fd(), final_name.c_str()) != 0)
      return Result<void>::failure(system_error(errno));
    renamed_ = true;
    return Result<void>::success();
  }

 private:
  const Folder& folder_;
  std::string name_;
  int fd_ = -1;
  bool created_ = false, renamed_ = false;
};

struct EvpFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class RunningSha256 {
 public:
  RunningSha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(std::span<const std::uint8_t> piece) { EVP_DigestUpdate(ctx_.get(), piece.data(), piece.size()); }
  // Finalises the context, so call it once, after the last add().
  std::string hex() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
    return sha256_hex(digest);
  }

 private:
  std::unique_ptr<EVP_MD_CTX, EvpFree> ctx_;
};

// Sends an event for the first piece, then at most one per interval; the caller sends the last one.
// A piece held back is sent once the interval has passed even when the body stalls, so the bar shows
// what arrived.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(const InstallerDownloadHooks& hooks) : hooks_(hooks) {}
  // With an interval of 50 ms and pieces at 0, 20, 40 and 60 ms, the first is sent, the second is
  // held, the third replaces it and the fourth is sent. If nothing arrives after 40 ms, the first
  // tick at 50 ms or later sends the third.
  void piece(const ClientDownloadProgress& p) {
    const auto now = hooks_.now();
    if (sent_ && now - last_ < hooks_.progress_interval) {
      pending_ = p;
      return;
    }
    send(p, now);
  }
  void tick() {
    // A pending event exists only after an earlier send, so `last_` is set whenever it is read
    // below.
    if (!pending_) return;
    const auto now = hooks_.now();
    if (now - last_ >= hooks_.progress_interval) send(*pending_, now);
  }
  void last(const ClientDownloadProgress& p) {
    // With nothing held back, the latest event sent already carries the final count, so no
    // duplicate is sent. A download without any piece sends no event.
    if (pending_) send(p, hooks_.now());
  }

 private:
  // tick() passes a reference into `pending_`, so the hook must run before the reset.
  void send(const ClientDownloadProgress& p, std::chrono::steady_clock::time_point now) {
    if (hooks_.progress) hooks_.progress(p);
    sent_ = true;
    pending_.reset();
    last_ = now;
  }
  const InstallerDownloadHooks& hooks_;
  bool sent_ = false;
  std::optional<ClientDownloadProgress> pending_;
  std::chrono::steady_clock::time_point last_;
};

ClientDownloadProgress progress_of(std::uint64_t downloaded, std::uint64_t total, const std::string& name) {
  ClientDownloadProgress p;
  p.downloaded = downloaded;
  p.filename = name;
  // Zero stands for an unknown length and leaves both fields empty. The percentage is rounded down
  // and computed in two parts so that `downloaded * 100` is never formed: 750 of 1000 gives 0 +
  // 75000 / 1000 = 75. More bytes than declared are shown as 100.
  if (total > 0) {
    p.total = total;
    p.percent =
        static_cast<int>(std::min<std::uint64_t>(100, downloaded / total * 100 + downloaded % total * 100 / total));
  }
  return p;
}

// Setup and Caller texts pass through unchanged, so a failed file creation or write reaches the
// user as the system's message.
std::string stream_failure_text(const StreamFailure& f) {
  switch (f.kind) {
    case StreamFailure::Setup:
      return f.text;
    case StreamFailure::Connect:
      return "连接失败：" + f.text;
    case StreamFailure::Status:
      return fmt::format("下载失败：HTTP {}", f.status);
    case StreamFailure::Origin:
      return "下载来源不受信任";
    case StreamFailure::TooLarge:
      return "安装包超过大小限制";
    case StreamFailure::Read:
      return "读取失败：" + f.text;
    case StreamFailure::Caller:
      return f.text;
  }
  return f.text;
}

// Returns the last segment as the local name, so "beta/app.exe" is saved as "app.exe" while the
// URL keeps the whole path. The digest may have white space around it; the final comparison trims
// it again.
Result<std::string> checked_local_name(std::string_view platform, std::string_view filename, std::string_view sha256) {
  using R = Result<std::string>;
  if (platform != "macos" && platform != "linux" && platform != "windows") return R::failure("Unsupported platform");
  if (!validate_oss_key(filename, kMaxInstallerKeyBytes).ok()) return R::failure("Invalid OSS object key");
  if (!is_hex_digest(trim_ascii(sha256))) return R::failure("A valid SHA-256 is required");
  if (!installer_type(filename)) return R::failure("安装包文件类型不受支持");
  const auto slash = filename.rfind('/');
  const std::string local(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
  if (local.empty() || local == "." || local == "..") return R::failure("非法文件名");
  return R::success(local);
}

}  // namespace

nlohmann::ordered_json to_json(const ClientDownloadProgress& p) {
  using J = nlohmann::ordered_json;
  J j;
  j["downloaded"] = p.downloaded;
  // Unknown values are written as null, so the object has the same four keys in every event.
  j["total"] = p.total ? J(*p.total) : J(nullptr);
  j["percent"] = p.percent ? J(*p.percent) : J(nullptr);
  j["filename"] = p.filename;
  return j;
}

void open_folder(const fs::path& folder) { (void)start_detached({"xdg-open", folder.string()}); }

StoreSource installer_source(StoreSource store) {
  // Changes only the copy passed in. client_download_installer_blocking uses its source as given,
  // so these time-outs apply only if the caller passes the result of this function.
  store.connect_timeout = std::chrono::seconds(15);
  store.total_timeout = std::chrono::seconds(600);
  return store;
}

Text client_download_installer_blocking(const StoreSource& store, std::string_view platform, std::string_view filename,
                                        std::string_view sha256, const InstallerDownloadHooks& hooks) {
  auto local = checked_local_name(platform, filename, sha256);
  if (!local.ok()) return local;
  const std::string& name = local.value();

  auto dir = hooks.downloads_dir ? hooks.downloads_dir() : std::nullopt;
  if (!dir) return Text::failure(std::string(kNoHomeText));
  auto folder = Folder::open(*dir);
  if (!folder.ok()) return Text::failure(folder.error());
  // "app.exe" is streamed into ".app.exe.download" in the same folder, so the final rename stays
  // within one directory.
  TempFile temp(folder.value(), "." + name + ".download");
  // create() refuses an existing name, so a file left by an interrupted run would otherwise block
  // each new attempt.
  temp.clear_stale();

  auto url = oss_url(fmt::format("Lumivorne/app/{}/{}", platform, filename), store.host);
  if (!url.ok()) return Text::failure(url.error());

  std::uint64_t total = 0, downloaded = 0;
  RunningSha256 hash;
  ProgressThrottle throttle(hooks);
  StreamHandlers handlers;
  // The file is created only once the answer is accepted, so an HTTP error or an oversized
  // declaration leaves nothing on disk.
  handlers.on_answer = [&](std::optional<std::uint64_t> declared) {
    total = declared.value_or(0);
    return temp.create();
  };
  handlers.on_piece = [&](std::span<const std::uint8_t> piece) {
    downloaded += piece.size();
    hash.add(piece);
    // A failed write ends the transfer and comes back as a Caller failure; that piece is not
    // reported as progress.
    if (auto written = temp.write(piece); !written.ok()) return written;
    throttle.piece(progress_of(downloaded, total, name));
    return Result<void>::success();
  };
  handlers.on_tick = [&throttle] { throttle.tick(); };
  auto streamed = stream_get(url.value(), hooks.size_cap, store, handlers);
  if (!streamed.ok()) return Text::failure(stream_failure_text(streamed.error()));
  // Sent before the digest is compared, so a final progress event does not mean that the download
  // succeeded.
  throttle.last(progress_of(downloaded, total, name));

  // Must precede finish(): on a mismatch the temporary file is deleted and an older installer of
  // the same name stays in place.
  if (hash.hex() != ascii_lower(trim_ascii(sha256))) return Text::failure("文件校验失败（SHA-256 不一致），请重试");
  if (auto finished = temp.finish(name); !finished.ok()) return Text::failure(finished.error());
  const fs::path final_path = folder.value().path() / name;
  if (hooks.open_folder) hooks.open_folder(folder.value().path());
  return Text::success(utf8_lossy(final_path.native()));
}

}  // namespace lv::content
