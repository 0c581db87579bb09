/*
 * Collects icons from raw pixels and image files into one list, hands it to GTK as the default and
 * skips whatever cannot be used.
 */
#include "shell/gtk/window_icons.h"

#include <gtk/gtk.h>

#include <iostream>

namespace lv::shell {
namespace {

constexpr int kPixelSide = 32;

GdkPixbuf* pixbuf_of_pixels(const std::vector<std::uint8_t>& rgba) {
  // The pixbuf would read 32 * 32 * 4 = 4096 bytes whatever the vector holds, so another size,
  // empty included, gives no icon.
  if (rgba.size() != std::size_t{kPixelSide} * kPixelSide * 4) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kPixelSide, kPixelSide, kPixelSide * 4);
  // The pixbuf keeps its own reference to the bytes.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

int set_default_window_icons(const std::vector<std::uint8_t>& rgba32, const std::vector<std::filesystem::path>& files) {
  GList* icons = nullptr;
  if (GdkPixbuf* pixels = pixbuf_of_pixels(rgba32)) icons = g_list_append(icons, pixels);
  for (const auto& file : files) {
    GError* error = nullptr;
    if (GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), &error)) {
      icons = g_list_append(icons, image);
    } else {
      std::cerr << "window icon " << file.string() << " not read: " << (error ? error->message : "unknown") << "\n";
      g_clear_error(&error);
    }
  }
  const int count = static_cast<int>(g_list_length(icons));
  // GTK takes its own references, so the list can be freed below. With no icons the call is
  // skipped and an earlier default stays.
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
  return count;
}

}  // namespace lv::shell
