/*
 * Declares a shell window built from a GTK widget and the WebKit view that shows its page. The
 * protected overrides do the toolkit work behind the Window base, while the public accessors give
 * the rest of the shell the widget, the view and the key that its pages must present. The object
 * can outlive its widget: forget_widget() drops both pointers, and exists() then answers false.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "shell/window.h"

namespace lv::shell {

class GtkShellImpl;

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkShellImpl& shell, const WindowSpec& spec);
  ~GtkWindowImpl() override;

  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::string& invoke_key() const { return invoke_key_; }
  std::set<std::string>& listened_events() { return listened_; }
  void load(const std::string& url);
  // Destroys nothing and only clears the pointers, so widget() and view() answer null from here
  // on.
  void forget_widget() {
    window_ = nullptr;
    view_ = nullptr;
  }

 protected:
  bool exists() const override { return window_ != nullptr; }
  bool show_impl() override;
  bool hide_impl() override;
  bool unminimize_impl() override;
  bool set_focus_impl() override;
  bool set_always_on_top_impl(bool on) override;
  bool set_focusable_impl(bool on) override;
  bool set_ignore_cursor_events_impl(bool ignore) override;
  bool set_position_impl(Position logical) override;
  bool set_size_impl(Size logical) override;
  bool close_impl() override;

  std::optional<bool> is_visible_impl() const override;
  bool is_focused_impl() const override;
  // Answered from the remembered flag, without asking GTK.
  bool is_always_on_top_impl() const override { return always_on_top_; }
  Position outer_position_impl() const override;
  Size inner_size_impl() const override;
  Size outer_size_impl() const override;
  double scale_factor_impl() const override;
  std::string title_impl() const override;
  std::optional<Monitor> current_monitor_impl() const override;

 private:
  void install_command_channel();
  void install_bridge_script();
  GtkShellImpl& shell_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // A page's POST must carry this same text in its X-LV-Invoke-Key header, or handle_ipc refuses
  // it.
  std::string invoke_key_;
  std::set<std::string> listened_;
  bool always_on_top_ = false;
};

Monitor to_monitor(GdkMonitor* m);

}  // namespace lv::shell
