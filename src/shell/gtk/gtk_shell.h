#pragma once
// The desktop shell on GTK 3 + WebKitGTK 4.1 (X11).
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "shell/asset_store.h"
#include "shell/command_channel.h"
#include "shell/shell.h"

namespace lv::shell {

struct GtkShellOptions {
  std::string app_name;
  std::string version;
  std::string identifier;
  std::string page_scheme = "lumivorne";  // pages are served from <scheme>://localhost/
  std::string csp;                         // sent with every HTML page
  std::map<std::string, std::set<std::string>> acl;  // window -> allowed built-in commands
  const AssetStore* assets = nullptr;
  bool automation = false;  // WebDriver may drive the windows
};

class GtkWindowImpl;

class GtkShell final : public Shell {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;

  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  // Runs the GTK main loop until exit(); answers the exit code.
  int run();

  Window* window(std::string_view label) override;
  Window* create_window(const WindowSpec& spec, std::string& error) override;
  std::vector<Window*> windows() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Position> cursor_position() override;
  bool compositing() override;
  std::optional<std::string> clipboard_text() override;
  bool set_clipboard_text(const std::string& text) override;
  bool build_tray(TraySpec spec, std::string& error) override;
  void open_external(const std::string& url) override;
  void set_window_event_hook(WindowEventHook hook) override { window_hook_ = std::move(hook); }

  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  void post(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void exit(int code) override;
  std::filesystem::path config_dir() const override;

  // Used by the window and scheme code.
  const GtkShellOptions& options() const { return options_; }
  WebKitWebContext* context() const { return context_; }
  GtkWindowImpl* window_for_view(WebKitWebView* view);
  void handle_ipc(WebKitURISchemeRequest* request);
  void handle_page(WebKitURISchemeRequest* request);
  void on_window_close_requested(GtkWindowImpl& w, bool& prevent);
  void on_window_destroyed(GtkWindowImpl& w);
  void quit_from_menu() { exit(0); }
  WebKitWebView* main_view();

 private:
  void drain_queue();
  void deliver(GtkWindowImpl& w, const std::string& event, const json& payload);
  Answer run_builtin(GtkWindowImpl& caller, const std::string& name, const json& args);

  GtkShellOptions options_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
  CommandHandler command_handler_;
  WindowEventHook window_hook_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  int exit_code_ = 0;
  void* tray_ = nullptr;
  std::shared_ptr<TraySpec> tray_spec_;
};

}  // namespace lv::shell
