#pragma once
// What the desktop offers besides windows: the clipboard, the browser, the file manager, downloads,
// the configuration folder and the tray. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace lv::shell {

struct TrayItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_rgba;  // empty: no icon
  int icon_width = 0, icon_height = 0;
  std::vector<TrayItem> items;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void()> on_left_click;  // each press and each release
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual std::optional<std::string> clipboard_text() = 0;
  virtual bool set_clipboard_text(const std::string& text) = 0;
  // In the desktop's browser or mail program; a refusal is only logged.
  virtual void open_external(const std::string& url) = 0;
  // Shows the file selected in the file manager.
  virtual Result<void> reveal_in_folder(const std::filesystem::path& file) = 0;
  // Saves bytes the user downloads in their download folder under a name no file has yet;
  // answers where they went.
  virtual Result<std::filesystem::path> save_download(const std::string& suggested_name,
                                                      std::span<const std::uint8_t> bytes) = 0;
  virtual std::filesystem::path config_dir() const = 0;
  virtual Result<void> build_tray(TraySpec spec) = 0;
};

}  // namespace lv::shell
