/*
 * Assembles the application's fixed configuration from constants and build settings, and answers
 * questions about the result. build_app_config fills in the windows' policy and permissions, then
 * checks the version and URLs, so a malformed constant throws before any caller receives the
 * configuration. csp_header and acl_allows only read it: one joins the directive list and the
 * asset store's script hashes into a header text, the other looks a command up in a window's
 * permission set. A window or command that was not listed is refused.
 */
#include "app/app_config.h"

#include <regex>
#include <stdexcept>

#include "build_settings.h"

namespace lv {
namespace {

// Entries are written without the "plugin:" prefix, which build_app_config adds. Each entry here
// is granted to both "main" and "floating".
const char* const kDefaultPermissions[] = {
    "app|version",
    "app|name",
    "app|shell_version",
    "app|identifier",
    "app|bundle_type",
    "app|supports_multiple_windows",
    "app|register_listener",
    "app|remove_listener",
    "event|emit",
    "event|emit_to",
    "event|listen",
    "event|unlisten",
    "path|basename",
    "path|dirname",
    "path|extname",
    "path|is_absolute",
    "path|join",
    "path|normalize",
    "path|resolve",
    "path|resolve_directory",
    "webview|get_all_webviews",
    "webview|webview_position",
    "webview|webview_size",
    "webview|internal_toggle_devtools",
    "window|activity_name",
    "window|available_monitors",
    "window|current_monitor",
    "window|primary_monitor",
    "window|monitor_from_point",
    "window|cursor_position",
    "window|get_all_windows",
    "window|inner_position",
    "window|outer_position",
    "window|inner_size",
    "window|outer_size",
    "window|internal_toggle_maximize",
    "window|is_always_on_top",
    "window|is_closable",
    "window|is_decorated",
    "window|is_enabled",
    "window|is_focused",
    "window|is_fullscreen",
    "window|is_maximizable",
    "window|is_maximized",
    "window|is_minimizable",
    "window|is_minimized",
    "window|is_resizable",
    "window|is_visible",
    "window|scale_factor",
    "window|scene_identifier",
    "window|theme",
    "window|title",
    "clipboard-manager|read_text",
    "clipboard-manager|write_text",
};
// Only the main window's flows (firmware update, bootloader rescue) may refuse its close.
const char* const kMainWindowPermissions[] = {"window|guard_close", "window|release_close_guard"};
// These four are all that "floating-detail" receives, as it is left out of the default grant.
const char* const kEventPermissions[] = {"event|emit", "event|emit_to", "event|listen", "event|unlisten"};

// A 32 x 32 RGBA mark: a rounded square in the primary colour with a lighter key cap inside.
std::vector<std::uint8_t> window_icon() {
  // Zero filling makes every pixel transparent at first, so the loop can simply skip those outside
  // the rounded square.
  std::vector<std::uint8_t> px(std::size_t{32} * 32 * 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // dx and dy are the distances to the inner square 3..28 and are 0 inside it, so the radius
      // test cuts only the corners. Pixel (0,0) gives 3 and 3, 18 > 9, and stays transparent;
      // (1,1) gives 8 and is painted.
      const int dx = std::max({3 - x, x - 28, 0}), dy = std::max({3 - y, y - 28, 0});
      if (dx * dx + dy * dy > 9) continue;
      const bool cap = x >= 9 && x <= 22 && y >= 9 && y <= 20;
      // Rows follow one another with four bytes per pixel: x = 2, y = 1 starts at (32 + 2) * 4 =
      // 136.
      std::uint8_t* p = &px[static_cast<std::size_t>(y * 32 + x) * 4];
      p[0] = cap ? 236 : 43, p[1] = cap ? 242 : 89, p[2] = cap ? 252 : 167, p[3] = 255;
    }
  return px;
}

void check_semver(const std::string& v) {
  // Three numbers without leading zeros are required, and a suffix is optional: 1.2.3-rc.1 passes,
  // while 1.2 and 01.2.3 throw. Being static, the pattern is compiled only on the first call.
  static const std::regex semver(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  if (!std::regex_match(v, semver)) throw std::runtime_error("version is not a semantic version: " + v);
}

void check_url(const std::string& u) {
  static const std::regex url(R"(^[a-z][a-z0-9+.-]*://[^/\s]+(/\S*)?$)");
  if (!std::regex_match(u, url)) throw std::runtime_error("not a URL: " + u);
}

}  // namespace

AppConfig build_app_config() {
  AppConfig c;
  c.identity = {"Lumivorne Studio", "lumivorne-studio", LV_VERSION, "com.lumivorne.studio"};
  c.main_window.label = "main";
  c.main_window.url = "index.html";
  c.main_window.title = c.identity.product_name;
  c.main_window.size = {1280, 720};
  c.main_window.min_size = shell::Size{1024, 640};
  c.page_origin = "lumivorne://localhost";
  // script-src is not listed because csp_header appends it; adding it here would write the
  // directive twice.
  c.csp = {
      {"default-src", "'self' customprotocol: asset:"},
      {"connect-src", std::string("ipc: http://ipc.localhost http://127.0.0.1:9753 ") + LV_WEB_ORIGIN},
      {"img-src", "'self' customprotocol: asset: blob: data:"},
      {"base-uri", "'self'"},
      {"frame-ancestors", "'none'"},
      {"object-src", "'none'"},
  };
  for (const char* label : {"main", "floating"})
    for (const char* p : kDefaultPermissions) c.acl[label].insert(std::string("plugin:") + p);
  for (const char* p : kMainWindowPermissions) c.acl["main"].insert(std::string("plugin:") + p);
  for (const char* p : kEventPermissions) c.acl["floating-detail"].insert(std::string("plugin:") + p);
  c.assets = &shell::AssetStore::embedded();
  c.window_icon_rgba = window_icon();
  c.store_host = LV_STORE_HOST;
  c.node_dist_host = LV_NODE_DIST_HOST;
  c.manifest_public_key = LV_MANIFEST_PUBLIC_KEY;

  check_semver(c.identity.version);
  // The development URL is checked although it is not stored in the configuration, so a malformed
  // setting throws here as well.
  check_url(LV_DEV_URL);
  check_url(LV_WEB_ORIGIN);
  return c;
}

std::string csp_header(const AppConfig& config) {
  std::string out;
  std::string default_src;
  for (const auto& [directive, sources] : config.csp) {
    // Remembered because script-src overrides default-src for scripts and must repeat its sources.
    // Without a default-src entry, script-src would hold only the hashes.
    if (directive == "default-src") default_src = sources;
    out.append(directive).append(" ").append(sources).append("; ");
  }
  // The pages' own scripts: same-origin files and the build-time hashes of every script they carry.
  out += "script-src " + default_src;
  if (config.assets)
    for (const auto& h : config.assets->script_hashes()) out += " " + h;
  return out;
}

bool acl_allows(const AppConfig& config, const std::string& window, const std::string& command) {
  // Uses find because the configuration is const, and an unknown label must answer false. The
  // command is compared whole, prefix included, as in "plugin:event|listen".
  auto it = config.acl.find(window);
  return it != config.acl.end() && it->second.contains(command);
}

}  // namespace lv
