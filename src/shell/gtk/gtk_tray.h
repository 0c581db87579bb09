#pragma once
// A StatusNotifier tray icon with its menu.
#include <filesystem>
#include <memory>

#include "core/result.h"
#include "shell/desktop.h"

namespace lv::shell {

class GtkTray {
 public:
  // `spec` must outlive the tray.
  static Result<std::unique_ptr<GtkTray>> create(const TraySpec& spec, const std::filesystem::path& icon_dir);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

 private:
  struct Parts;
  explicit GtkTray(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace lv::shell
