#include "core/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <string_view>

namespace lv {
namespace {

namespace fs = std::filesystem;

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

Result<void> error_of(archive* a, std::string_view fallback) {
  const char* text = archive_error_string(a);
  return Result<void>::failure(text ? text : std::string(fallback));
}

// A relative name without "..": a name that stays below the folder it is read against.
bool stays_inside(const fs::path& name) {
  if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
  for (const auto& part : name)
    if (part == "..") return false;
  return true;
}

// A symbolic link's target, read from the link's own folder, must not climb above the root.
bool link_stays_inside(const fs::path& entry, const fs::path& target) {
  if (target.empty() || target.is_absolute()) return false;
  int depth = 0;
  for (const auto& part : entry.parent_path() / target) {
    if (part == "..")
      --depth;
    else if (part != "." && !part.empty())
      ++depth;
    if (depth < 0) return false;
  }
  return true;
}

// Fails with the reason when the entry must not be extracted.
Result<void> refusal(archive_entry* e) {
  using R = Result<void>;
  const char* name = archive_entry_pathname(e);
  if (!name || !stays_inside(name))
    return R::failure(fmt::format("archive entry outside the folder: {}", name ? name : ""));
  if (const char* hard = archive_entry_hardlink(e); hard && !stays_inside(hard))
    return R::failure(fmt::format("archive link outside the folder: {}", name));
  const auto type = archive_entry_filetype(e);
  if (type == AE_IFLNK) {
    const char* to = archive_entry_symlink(e);
    if (!to || !link_stays_inside(name, to))
      return R::failure(fmt::format("archive link outside the folder: {}", name));
  } else if (type != AE_IFREG && type != AE_IFDIR && !archive_entry_hardlink(e)) {
    return R::failure(fmt::format("archive entry of an unsupported kind: {}", name));
  }
  return R::success();
}

// Names are made absolute below `root` only after they passed the checks above.
void place_below(archive_entry* e, const fs::path& root) {
  archive_entry_copy_pathname(e, (root / archive_entry_pathname(e)).c_str());
  if (const char* hard = archive_entry_hardlink(e)) archive_entry_copy_hardlink(e, (root / hard).c_str());
}

Result<void> copy_data(archive* in, archive* out) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return Result<void>::success();
    if (r != ARCHIVE_OK) return error_of(in, "archive read failed");
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return error_of(out, "archive write failed");
  }
}

}  // namespace

Result<void> extract_archive(const fs::path& archive_path, const fs::path& target) {
  std::unique_ptr<archive, ReaderFree> in(archive_read_new());
  std::unique_ptr<archive, WriterFree> out(archive_write_disk_new());
  if (!in || !out) return Result<void>::failure("archive read failed");
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  // The entry checks come first; these also refuse writing through a link already on disk. Modes are
  // taken under the process mask, never with set-id bits.
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 65536) != ARCHIVE_OK)
    return error_of(in.get(), "archive open failed");
  const fs::path root = fs::absolute(target);
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(in.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return error_of(in.get(), "archive read failed");
    if (auto refused = refusal(e); !refused.ok()) return refused;
    place_below(e, root);
    if (archive_write_header(out.get(), e) != ARCHIVE_OK) return error_of(out.get(), "archive write failed");
    if (archive_entry_size(e) > 0)
      if (auto copied = copy_data(in.get(), out.get()); !copied.ok()) return copied;
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return error_of(out.get(), "archive write failed");
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return error_of(out.get(), "archive write failed");
  return Result<void>::success();
}

}  // namespace lv
