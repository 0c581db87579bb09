#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "shell/shell.h"

namespace lv::shell {

class GtkShell;

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkShell& shell, const WindowSpec& spec);
  ~GtkWindowImpl() override;

  const std::string& label() const override { return label_; }
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool set_focus() override;
  bool set_always_on_top(bool on) override;
  bool set_focusable(bool on) override;
  bool set_ignore_cursor_events(bool ignore) override;
  bool set_position(Position p, Units units) override;
  bool set_size(Size s, Units units) override;
  bool close() override;

  std::optional<bool> is_visible() const override;
  std::optional<bool> is_focused() const override;
  std::optional<bool> is_always_on_top() const override { return always_on_top_; }
  std::optional<Position> outer_position() const override;
  std::optional<Size> inner_size() const override;
  std::optional<Size> outer_size() const override;
  std::optional<double> scale_factor() const override;
  std::optional<std::string> title() const override;
  std::optional<Monitor> current_monitor() const override;

  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::string& invoke_key() const { return invoke_key_; }
  std::set<std::string>& listened_events() { return listened_; }
  void load(const std::string& url);
  void forget_widget() { window_ = nullptr; view_ = nullptr; }

 private:
  void install_bridge_script();
  GtkShell& shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string invoke_key_;
  std::set<std::string> listened_;
  bool always_on_top_ = false;
  bool ignore_cursor_ = false;
};

Monitor to_monitor(GdkMonitor* m);

}  // namespace lv::shell
