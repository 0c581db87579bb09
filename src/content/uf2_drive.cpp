/*
 * Volumes are filtered by marker file and reduced to distinct canonical paths; both the search and
 * the write start from that list. A write checks the hash, then the image, then the drive, and
 * opens the target only after all three pass. The search answers the first drive even when there
 * are several, while the write refuses unless exactly one is attached.
 */
#include "content/uf2_drive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "content/uf2_image.h"
#include "content/verify_bytes.h"
#include "core/utf8_check.h"

namespace lv::content {
namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoMarker = "INFO_UF2.TXT";
constexpr const char* kCurrentMarker = "CURRENT.UF2";
constexpr const char* kImageName = "firmware.uf2";
constexpr std::size_t kPiece = std::size_t{64} * 1024;

// An error, such as denied access, counts as absent.
bool exists_followed(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Closes the descriptor however the write ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Loops because write may take fewer bytes than asked. Each turn offers at most 64 KiB, so 150,000
// bytes need at least three calls (65,536 + 65,536 + 18,928).
Result<void> write_all(int fd, std::span<const std::uint8_t> data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const std::size_t piece = std::min(kPiece, data.size() - written);
    const ssize_t n = ::write(fd, data.data() + written, piece);
    if (n < 0) {
      // Interrupted before any byte was taken, so the same piece is offered again.
      if (errno == EINTR) continue;
      return Result<void>::failure(system_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return Result<void>::success();
}

// The drive folder is opened without following a link, and the image inside it likewise, so
// nothing planted at either place redirects the write.
Result<void> write_image(const fs::path& drive, std::span<const std::uint8_t> data) {
  Fd dir{::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir.fd < 0) return Result<void>::failure(system_text(errno));
  // Opened relative to the directory descriptor, so a rename of the drive's path after the open
  // above cannot change which folder is written to.
  Fd file{::openat(dir.fd, kImageName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (file.fd < 0) return Result<void>::failure(system_text(errno));
  if (auto w = write_all(file.fd, data); !w.ok()) return w;
  // EINVAL: a file that cannot be synchronised (a pipe); everything was handed over already.
  if (::fsync(file.fd) != 0 && errno != EINVAL) return Result<void>::failure(system_text(errno));
  // Closed by hand because close can report a late write error, which the destructor would drop;
  // release comes first so the descriptor is not closed twice.
  if (::close(file.release()) != 0) return Result<void>::failure(system_text(errno));
  return Result<void>::success();
}

// Answers the drive's canonical path once it is the one marked drive attached.
Result<fs::path> check_drive(const RemovableDrives& drives, std::string_view drive) {
  using R = Result<fs::path>;
  std::error_code ec;
  fs::path selected = fs::canonical(fs::path(std::string(drive)), ec);
  if (ec) return R::failure("Invalid UF2 drive path: " + ec.message());
  // Listed afresh, so a drive attached or removed since the search is noticed.
  const auto found = canonical_uf2_drives(drives);
  if (found.size() != 1)
    return R::failure(
        fmt::format("Expected exactly one UF2 bootloader drive, found {}; disconnect other UF2 devices", found.size()));
  // Both sides are canonical, so a trailing slash or a link in the given path makes no difference.
  if (selected != found.front()) return R::failure("Selected path is not the detected UF2 bootloader drive");
  // CURRENT.UF2 alone is enough to be listed as a drive, but not to be written to.
  if (!exists_followed(selected / kInfoMarker)) return R::failure("UF2 drive is missing INFO_UF2.TXT");
  return R::success(std::move(selected));
}

}  // namespace

std::vector<fs::path> canonical_uf2_drives(const RemovableDrives& drives) {
  std::vector<fs::path> out;
  for (const auto& volume : drives.volumes()) {
    if (!exists_followed(volume / kInfoMarker) && !exists_followed(volume / kCurrentMarker)) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(volume, ec);
    if (ec) continue;
    // A volume listed twice must count once, or check_drive would see two drives and refuse.
    if (std::find(out.begin(), out.end(), canonical) == out.end()) out.push_back(std::move(canonical));
  }
  return out;
}

std::optional<std::string> find_uf2_drive(const RemovableDrives& drives) {
  const auto found = canonical_uf2_drives(drives);
  if (found.empty()) return std::nullopt;
  return utf8_lossy(found.front().native());
}

Result<void> write_uf2_to_drive(const RemovableDrives& drives, std::string_view drive,
                                std::span<const std::uint8_t> data, std::string_view sha256) {
  if (auto hash = verify_bytes(data, sha256); !hash.ok()) return hash;
  if (auto image = check_uf2_image(data); !image.ok()) return image;
  auto target = check_drive(drives, drive);
  if (!target.ok()) return Result<void>::failure(target.error());
  return write_image(target.value(), data);
}

}  // namespace lv::content
