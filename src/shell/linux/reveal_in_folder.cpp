/*
 * Resolves the path to an absolute file URI and asks the file manager over the session bus to
 * select the file. A failure at any stage of that attempt is written to stderr, and control falls
 * through to xdg-open on the parent folder. The attempts run one after the other on the calling
 * thread, so their waits add up.
 */
#include "shell/reveal_in_folder.h"

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <string>

#include "core/child_process.h"

namespace lv::shell {
namespace {

namespace fs = std::filesystem;

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};

bool show_items(const fs::path& file, std::chrono::milliseconds timeout) {
  GError* error = nullptr;
  std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(file.c_str(), nullptr, &error));
  if (!uri) {
    std::cerr << "reveal in folder: " << error->message << "\n";
    g_error_free(error);
    return false;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::cerr << "reveal in folder: " << error->message << "\n";
    g_error_free(error);
    return false;
  }
  const gchar* uris[] = {uri.get(), nullptr};
  // The ^ass format takes the null-terminated array as one argument and the text as the next. The
  // new variant is a floating reference that the call consumes, so it is not released here.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &error);
  // The synchronous call is over, so dropping the reference before the reply is checked covers
  // both returns below.
  g_object_unref(bus);
  if (!reply) {
    std::cerr << "reveal in folder: " << error->message << "\n";
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool reveal_in_folder(const fs::path& file, const RevealTimings& timings) {
  std::error_code ec;
  // g_filename_to_uri refuses relative paths, so the path is made absolute first.
  const fs::path absolute = fs::absolute(file, ec);
  if (ec) return false;
  if (show_items(absolute, timings.file_manager_call)) return true;
  const auto opened = run_child({{"xdg-open", absolute.parent_path().string()}, {}, timings.open_folder_limit});
  if (!opened.succeeded()) std::cerr << "reveal in folder: xdg-open failed\n";
  return opened.succeeded();
}

}  // namespace lv::shell
