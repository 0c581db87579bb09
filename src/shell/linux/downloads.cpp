/*
 * Turns the file name suggested for a download into an empty file that holds its place in the
 * folder. reserve_download_file() passes the suggestion through safe_download_name() and then
 * tries numbered variants until one can be created. Failures come back as readable text in the
 * Result.
 */
#include "shell/downloads.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/user_folders.h"

namespace lv::shell {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumbered = 10000;
// Counted in bytes, and leaves room for a suffix such as " (9999)" under the usual 255-byte limit
// for file names.
constexpr std::size_t kMaxNameBytes = 200;

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Splits "layers.json" into "layers" and ".json"; a name without a dot has no extension.
std::pair<std::string, std::string> stem_and_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension. Only the last dot counts: "a.tar.gz" splits into
  // "a.tar" and ".gz".
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered(const std::string& name, int n) {
  // The first try is the plain name; n = 2 makes "layers (2).json" of "layers.json".
  if (n == 0) return name;
  const auto [stem, ext] = stem_and_extension(name);
  return fmt::format("{} ({}){}", stem, n, ext);
}

}  // namespace

Result<fs::path> user_download_folder() {
  if (auto folder = downloads_folder()) return Result<fs::path>::success(*folder);
  return Result<fs::path>::failure(std::string(kNoHomeText));
}

std::string safe_download_name(std::string_view suggested) {
  // Keeps only what follows the last slash, so the name cannot lead into another folder.
  const auto slash = suggested.find_last_of('/');
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  if (name.size() > kMaxNameBytes) {
    const auto [stem, ext] = stem_and_extension(name);
    // Shortens the stem first to keep the extension: with ".json", 195 + 5 = 200 bytes. An
    // extension over 100 bytes is itself cut to 100.
    name = stem.substr(0, kMaxNameBytes - std::min(ext.size(), kMaxNameBytes / 2)) + ext.substr(0, kMaxNameBytes / 2);
  }
  // Names made only of dots, or ending in a slash, end up here empty.
  return name.empty() ? "download" : name;
}

Result<fs::path> reserve_download_file(const fs::path& folder, std::string_view suggested) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return Result<fs::path>::failure(
        fmt::format("cannot create the download folder {}: {}", folder.string(), ec.message()));
  const std::string name = safe_download_name(suggested);
  for (int n = 0; n < kMaxNumbered; ++n) {
    const fs::path candidate = folder / numbered(name, n);
    // O_EXCL makes the check and the creation one step, so an existing file is never overwritten
    // and two downloads cannot get the same name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      // The empty file stays behind as the reservation.
      return Result<fs::path>::success(candidate);
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST)
      return Result<fs::path>::failure(fmt::format("cannot create {}: {}", candidate.string(), system_text(errno)));
  }
  return Result<fs::path>::failure("no free name for the download in " + folder.string());
}

}  // namespace lv::shell
