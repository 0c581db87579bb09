#pragma once
#include <filesystem>
#include <string>

#include "shell/shell.h"

namespace lv::shell {

// A StatusNotifier tray icon; answers null and sets `error` on failure. `spec` must outlive the tray.
void* create_tray(const TraySpec& spec, const std::filesystem::path& icon_dir, std::string& error);
void destroy_tray(void* tray);

}  // namespace lv::shell
