/*
 * Packs files from disk into a zip through libarchive. write_zip gives write_entries a temporary
 * path; that opens the archive and calls add_entry for each item, which writes the entry header
 * and lets copy_into stream the file's bytes after it. The first failure travels back up as a
 * Result with its text, and the final name is touched only by the rename after a complete write.
 */
#include "core/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace lv {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<archive, ArchiveCloser>;

struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

Result<void> archive_error(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive may hold no text, so a fixed message stands in for null.
  return Result<void>::failure(text ? text : "archive write failed");
}

Result<void> copy_into(archive* a, int fd) {
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt read before data arrives; retrying keeps that from failing the
    // archive.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<void>::failure(std::strerror(errno));
    if (n == 0) return Result<void>::success();
    if (archive_write_data(a, buffer, static_cast<std::size_t>(n)) < 0) return archive_error(a);
  }
}

Result<void> add_entry(archive* a, const ZipEntry& e) {
  const int fd = ::open(e.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<void>::failure(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return Result<void>::failure(std::strerror(err));
  }
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), e.name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), st.st_size);
  archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
  auto added = archive_write_header(a, entry.get()) == ARCHIVE_OK ? copy_into(a, fd) : archive_error(a);
  ::close(fd);
  return added;
}

Result<void> write_entries(const fs::path& file, const std::vector<ZipEntry>& entries) {
  Writer a(archive_write_new());
  if (!a) return Result<void>::failure("archive write failed");
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK) return archive_error(a.get());
  if (archive_write_open_filename(a.get(), file.c_str()) != ARCHIVE_OK) return archive_error(a.get());
  for (const auto& e : entries)
    if (auto added = add_entry(a.get(), e); !added.ok()) return added;
  // Closing writes the zip's central directory, so its result counts; the deleter would discard an
  // error.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return archive_error(a.get());
  return Result<void>::success();
}

}  // namespace

Result<void> write_zip(const fs::path& archive, const std::vector<ZipEntry>& entries) {
  fs::path temp = archive;
  // "a.zip" is built as "a.zip.tmp" in the same directory, so the rename stays within one file
  // system.
  temp += ".tmp";
  std::error_code ignored;
  auto written = write_entries(temp, entries);
  if (written.ok()) {
    std::error_code ec;
    fs::rename(temp, archive, ec);
    if (ec) written = Result<void>::failure(ec.message());
  }
  if (!written.ok()) fs::remove(temp, ignored);
  return written;
}

}  // namespace lv
