/*
 * Puts an icon with a menu into the desktop's status area through the app indicator library.
 * GtkTray::create builds the menu, writes the icon's pixels to a file, and hands both to the
 * indicator. A chosen item later runs the spec's on_menu with that item's id. The menu items keep
 * a pointer to the caller's TraySpec, not a copy.
 */
#include "shell/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/gtk/c_callback.h"

namespace lv::shell {
namespace {

// One per menu item, made on the heap in create() and freed by the signal connection that carries
// it. The id is a copy, but `spec` is borrowed.
struct ItemContext {
  const TraySpec* spec;
  std::string id;
};

// A spec without an on_menu handler is allowed; choosing an item then does nothing.
void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* ctx = static_cast<ItemContext*>(data);
  if (ctx->spec->on_menu) guarded("tray item", [ctx] { ctx->spec->on_menu(ctx->id); });
}

// StatusNotifier hosts take icons by name from a theme folder, so the pixels go to a PNG file first.
Result<void> write_icon(const TraySpec& spec, const std::filesystem::path& dir) {
  // The error code is not read: if the folder cannot be made, the save below fails and reports the
  // error.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The pixbuf borrows the pixels, so the spec must stay unchanged until the save is done. A row
  // takes four bytes per pixel, 128 bytes for a width of 32, and icon_rgba has to hold icon_height
  // such rows.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(spec.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, spec.icon_width,
                                               spec.icon_height, spec.icon_width * 4, nullptr, nullptr);
  GError* err = nullptr;
  const std::string file = (dir / (spec.id + ".png")).string();
  const bool ok = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &err, nullptr);
  g_object_unref(pixbuf);
  if (ok) return Result<void>::success();
  std::string error = err ? err->message : "could not write the tray icon";
  g_clear_error(&err);
  return Result<void>::failure(std::move(error));
}

}  // namespace

struct GtkTray::Parts {
  AppIndicator* indicator;
  GtkWidget* menu;
};

GtkTray::GtkTray(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// Only the indicator is released here; it took over the floating menu in create(), so the menu
// needs no unref of its own.
GtkTray::~GtkTray() { g_object_unref(parts_->indicator); }

Result<std::unique_ptr<GtkTray>> GtkTray::create(const TraySpec& spec, const std::filesystem::path& icon_dir) {
  using Made = Result<std::unique_ptr<GtkTray>>;
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : spec.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    if (!widget) return Made::failure("could not create the menu item " + item.id);
    auto* ctx = new ItemContext{&spec, item.id};
    // The context is freed by the closure's destroy notice, when the item goes away and the
    // handler can no longer run.
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_item_activate), ctx,
        [](gpointer p, GClosure*) { delete static_cast<ItemContext*>(p); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);

  // An icon that cannot be written falls back to the theme's keyboard icon.
  const bool has_icon = !spec.icon_rgba.empty() && write_icon(spec, icon_dir).ok();
  AppIndicator* indicator = app_indicator_new(spec.id.c_str(), has_icon ? spec.id.c_str() : "input-keyboard",
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return Made::failure("could not create the tray icon");
  // The indicator looks its icon up by name in this folder: an id of "app" finds the app.png that
  // write_icon made. The fallback name must come from the desktop theme, so no folder is set for
  // it.
  if (has_icon) app_indicator_set_icon_theme_path(indicator, icon_dir.string().c_str());
  app_indicator_set_title(indicator, spec.tooltip.c_str());
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  return Made::success(std::unique_ptr<GtkTray>(new GtkTray(std::make_unique<Parts>(Parts{indicator, menu}))));
}

}  // namespace lv::shell
