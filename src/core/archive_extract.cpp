#include "core/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// A name's parts without "." and empty ones.
std::vector<std::string> plain_parts(const fs::path& name) {
  std::vector<std::string> parts;
  for (const auto& part : name)
    if (part != "." && !part.empty()) parts.push_back(part.string());
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

// What the links of one archive must keep to: their targets stay below the root even when read
// through each other, since "x/.." beyond a link is the parent of the link's target, not of "x".
class LinkRules {
 public:
  // The places a link's target passes through, read from the link's own folder; none when the target
  // climbs above the root.
  static std::optional<std::vector<std::string>> passed_places(const fs::path& entry, const fs::path& target) {
    if (target.empty() || target.is_absolute()) return std::nullopt;
    std::vector<std::string> at = plain_parts(entry.parent_path());
    const std::vector<std::string> parts = plain_parts(target);
    std::vector<std::string> passed;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] == "..") {
        if (at.empty()) return std::nullopt;
        at.pop_back();
      } else {
        at.push_back(parts[i]);
      }
      if (i + 1 < parts.size()) passed.push_back(joined(at));
    }
    return passed;
  }

  // A symbolic link: its target stays inside, passes through no link and no link is made where an
  // earlier target passed.
  bool allow_symlink(const fs::path& entry, const fs::path& target) {
    const auto passed = passed_places(entry, target);
    if (!passed) return false;
    for (const auto& place : *passed)
      if (links_.count(place)) return false;
    const std::string name = joined(plain_parts(entry));
    if (passed_.count(name)) return false;
    links_.insert(name);
    passed_.insert(passed->begin(), passed->end());
    return true;
  }

  // A hard link to a symbolic link would read that link's target from another folder.
  bool allow_hardlink(const fs::path& target) const { return !links_.count(joined(plain_parts(target))); }

 private:
  std::set<std::string> links_;
  std::set<std::string> passed_;
};

// Fails with the reason when the entry must not be extracted.
Result<void> refusal(archive_entry* e, LinkRules& links) {
  using R = Result<void>;
  const char* name = archive_entry_pathname(e);
  if (!name || !stays_inside(name))
    return R::failure(fmt::format("archive entry outside the folder: {}", name ? name : ""));
  if (const char* hard = archive_entry_hardlink(e); hard && (!stays_inside(hard) || !links.allow_hardlink(hard)))
    return R::failure(fmt::format("archive link outside the folder: {}", name));
  const auto type = archive_entry_filetype(e);
  if (type == AE_IFLNK) {
    const char* to = archive_entry_symlink(e);
    if (!to || !links.allow_symlink(name, to))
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
  LinkRules links;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(in.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return error_of(in.get(), "archive read failed");
    if (auto refused = refusal(e, links); !refused.ok()) return refused;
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
