#pragma once
// What the desktop offers besides windows: the clipboard, the browser, the configuration folder and the
// tray. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
  virtual std::filesystem::path config_dir() const = 0;
  virtual Result<void> build_tray(TraySpec spec) = 0;
};

}  // namespace lv::shell
