/*
 * Keeps the floating configuration in one JSON file and changes it by reading, editing and writing
 * it back under lock_. Reading falls back to the defaults on any failure, while a failed write is
 * reported to the caller of update_config. merge_preferences, remember_position and save_placement
 * each hand update_config a function that edits the record just read. read_config and save_config
 * take no lock, so update_config can call both while it holds the mutex.
 */
#include "floating/config_store.h"

#include <fstream>
#include <iterator>
#include <span>

#include "core/atomic_write.h"
#include "core/utf8_check.h"

namespace lv::floating {
namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string rather than nullopt; the JSON parser then refuses it, so
  // read_config still ends with the defaults.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool is_utf8(const std::string& text) {
  return validate_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).ok();
}

}  // namespace

std::optional<std::filesystem::path> ConfigStore::config_path() const {
  auto folder = folder_();
  // An empty path counts as no folder, because joining it with the file name would give a path
  // relative to the working directory.
  if (!folder || folder->empty()) return std::nullopt;
  return *folder / "floating.json";
}

FloatingConfig ConfigStore::read_config() const {
  auto path = config_path();
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text || !is_utf8(*text)) return {};
  auto config = parse_config_text(*text);
  // Nothing is salvaged from a record that fails: one field of the wrong type puts every other
  // field back to its default too.
  return config.ok() ? config.value() : FloatingConfig{};
}

Result<void> ConfigStore::save_config(const FloatingConfig& config) const {
  auto path = config_path();
  if (!path) return Result<void>::failure("No floating configuration directory");
  return atomic_write(*path, config_file_text(config));
}

FloatingConfig ConfigStore::load_config() {
  std::lock_guard hold(lock_);
  return read_config();
}

// The change function runs with lock_ held, so it must not call load_config or another updating
// method of the same store: std::mutex cannot be locked twice by one thread. After an unreadable
// file the change is applied to the defaults, and a successful save replaces that file.
Result<FloatingConfig> ConfigStore::update_config(const std::function<void(FloatingConfig&)>& change) {
  std::lock_guard hold(lock_);
  FloatingConfig config = read_config();
  change(config);
  if (auto saved = save_config(config); !saved.ok()) return Result<FloatingConfig>::failure(saved.error());
  return Result<FloatingConfig>::success(config);
}

Result<FloatingConfig> ConfigStore::merge_preferences(const FloatingConfig& incoming) {
  return update_config([&incoming](FloatingConfig& stored) {
    // The copy is needed because the next line overwrites the whole record. With a stored x of 100
    // and y of 80, an incoming record with no x and a y of 50 gives 100 and 50.
    const FloatingConfig kept = stored;
    stored = incoming;
    if (!incoming.x) stored.x = kept.x;
    if (!incoming.y) stored.y = kept.y;
    stored.placement = kept.placement;
  });
}

void ConfigStore::remember_position(double physical_x, double physical_y, double scale) {
  // A failed save is ignored: the capsule closes either way.
  static_cast<void>(update_config([&](FloatingConfig& config) {
    // A stored placement takes precedence, so the logical position stays as it was; the unchanged
    // record is still written back.
    if (config.placement) return;
    // At scale 1.5 a physical x of 300 is stored as 200.
    config.x = physical_x / scale;
    config.y = physical_y / scale;
  }));
}

Result<void> ConfigStore::save_placement(const CapsulePlacement& placement) {
  auto saved = update_config([&placement](FloatingConfig& config) { config.placement = placement; });
  if (!saved.ok()) return Result<void>::failure(saved.error());
  return Result<void>::success();
}

}  // namespace lv::floating
