#pragma once
// The desktop shell on GTK 3 + WebKitGTK 4.1 (X11). Everything GTK stays behind this header.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/asset_store.h"
#include "shell/command_channel.h"
#include "shell/shell.h"

namespace lv::shell {

struct GtkShellOptions {
  std::string app_name;
  std::string version;
  std::string identifier;
  std::string page_scheme = "lumivorne";             // pages are served from <scheme>://localhost/
  std::string csp;                                   // sent with every HTML page
  std::map<std::string, std::set<std::string>> acl;  // window -> allowed built-in commands
  const AssetStore* assets = nullptr;
  bool automation = false;        // WebDriver may drive the windows
  bool developer_extras = false;  // the web inspector opens from a page's context menu
  // Every window's icon (taskbar, window switcher): the 32 x 32 RGBA pixels, and image files of other sizes.
  std::vector<std::uint8_t> icon_rgba;
  std::vector<std::filesystem::path> icon_files;
  // Told on the main loop when a window is made ("window") and each time its page has loaded ("loaded").
  std::function<void(std::string_view label, std::string_view step)> page_step;
};

class GtkShell : public Shell {
 public:
  // Opens the display (GTK takes its own options out of the arguments) and makes the shell; fails
  // with "cannot open the display" when there is none.
  static Result<std::unique_ptr<GtkShell>> create(int& argc, char**& argv, GtkShellOptions options);

  virtual void set_command_handler(CommandHandler handler) = 0;
  // Runs the GTK main loop until exit() or a termination signal; answers the exit code.
  virtual int run() = 0;
};

}  // namespace lv::shell
