/*
 * Declares the shell object that owns the GTK windows, the tray and the handlers it is given. The
 * window code holds a reference to it and also keeps its address on each GTK widget, so GTK and
 * WebKit callbacks can find their way back for page messages, close requests and destruction.
 */
#pragma once
// The GTK shell's own side, seen only by the files of this folder.
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"

namespace lv::shell {

class GtkShellImpl final : public GtkShell {
 public:
  explicit GtkShellImpl(GtkShellOptions options);
  ~GtkShellImpl() override;

  void set_command_handler(CommandHandler handler) override { command_handler_ = std::move(handler); }
  int run() override;

  Window* window(std::string_view label) override { return gtk_window(label); }
  Result<Window*> create_window(const WindowSpec& spec) override;
  std::vector<Window*> windows() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Position> cursor_position() override;
  bool compositing() override;
  void set_window_event_hook(WindowEventHook hook) override { window_hook_ = std::move(hook); }

  std::optional<std::string> clipboard_text() override;
  bool set_clipboard_text(const std::string& text) override;
  void open_external(const std::string& url) override;
  std::filesystem::path config_dir() const override;
  Result<void> build_tray(TraySpec spec) override;

  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  void emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) override;

  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // Compares the calling thread with the id in main_thread_, so the answer is right only once that
  // member holds the main loop's thread.
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void exit(int code) override;
  void exit_with_error(int code, const std::string& message) override;

  // For the window, scheme and command code of this folder.
  const GtkShellOptions& options() const { return options_; }
  WebKitWebContext* context() const { return context_; }
  GtkWindowImpl* gtk_window(std::string_view label);
  GtkWindowImpl* window_for_view(WebKitWebView* view);
  GtkWindowImpl* window_for_content_manager(WebKitUserContentManager* manager);
  // The signal handler in front of this tells WebKit that the message is handled whatever happens
  // here, so answering through `reply` is this method's task.
  void handle_invoke(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply);
  void handle_page(WebKitURISchemeRequest* request) const;
  void handle_download(WebKitDownload* download);
  // `prevent` comes in as false. Left so, GTK goes on to destroy the window; set to true, the
  // window stays.
  void on_window_close_requested(GtkWindowImpl& w, bool& prevent);
  // Runs from the widget's "destroy" signal, after w.forget_widget(), so the GTK widget is no
  // longer to be used through `w`.
  void on_window_destroyed(GtkWindowImpl& w);
  WebKitWebView* main_view();

 private:
  void drain_queue();
  void deliver(GtkWindowImpl& w, const std::string& event, const json& payload);
  Answer run_builtin(GtkWindowImpl& caller, const std::string& name, const json& args);

  GtkShellOptions options_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  // Signal handlers carry raw pointers to these objects, so an entry has to live as long as its
  // widget can still send signals.
  std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
  CommandHandler command_handler_;
  WindowEventHook window_hook_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  int exit_code_ = 0;
  std::unique_ptr<TraySpec> tray_spec_;  // the tray's menu calls into it, so it lives as long as the tray
  // Declared after tray_spec_ because members are destroyed in reverse order: the tray goes first,
  // while the spec it points into still exists.
  std::unique_ptr<GtkTray> tray_;
};

}  // namespace lv::shell
