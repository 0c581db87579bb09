/*
 * Answers built-in commands from one table that maps a name such as "window|title" to a small
 * function. run_builtin_query cuts the prefix off the name, finds the row, picks the window the
 * command is about and runs the row with the shell, that window and the arguments. The helpers
 * before the table turn optional values into JSON, with null for an absent one. Rows call GTK and
 * WebKit directly, so a query has to run on the GTK main thread.
 */
#include "shell/gtk/builtin_commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <map>

#include "shell/gtk/gtk_shell_impl.h"

namespace lv::shell {
namespace {

namespace fs = std::filesystem;

json position_json(const std::optional<Position>& p) { return p ? json{{"x", p->x}, {"y", p->y}} : json(nullptr); }
json size_json(const std::optional<Size>& s) {
  return s ? json{{"width", s->width}, {"height", s->height}} : json(nullptr);
}
// Takes an optional so that one helper serves both the monitor lists, whose plain values convert
// to it, and the look-ups that may find no monitor.
json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", position_json(m->position)},
          {"size", size_json(m->size)},
          {"workArea", {{"position", position_json(m->work_position)}, {"size", size_json(m->work_size)}}},
          {"scaleFactor", m->scale_factor}};
}
// Three answers are possible: true, false, or null when the window cannot tell.
json opt(const std::optional<bool>& b) { return b ? json(*b) : json(nullptr); }

// Arguments that are no object, a missing key and a value that is no string all give empty text.
// The checks come before args[key] because indexing a const json needs the key to be there.
std::string text_arg(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

using Query = std::function<Answer(GtkShellImpl&, GtkWindowImpl&, const json&)>;

Answer unsupported(const std::string& name) {
  return Answer::error(fmt::format("{} is not supported on this platform", name));
}

// The table is built on the first call and shared from then on. It is returned by reference, so
// the iterators that run_builtin_query takes from separate calls belong to the same map. The rows
// capture nothing: all they work on comes in through their parameters.
const std::map<std::string, Query>& queries() {
  static const std::map<std::string, Query> table = {
      {"app|version",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) { return Answer::success(s.options().version); }},
      {"app|name", [](GtkShellImpl& s, GtkWindowImpl&, const json&) { return Answer::success(s.options().app_name); }},
      {"app|identifier",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) { return Answer::success(s.options().identifier); }},
      {"app|shell_version",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) {
         // These calls ask the WebKit library loaded at run time, which can be newer than the
         // headers the program was built with.
         return Answer::success(fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                            webkit_get_micro_version()));
       }},
      {"app|bundle_type", [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(nullptr); }},
      {"app|supports_multiple_windows",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(true); }},
      {"app|register_listener", [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(nullptr); }},
      {"app|remove_listener", [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(nullptr); }},
      {"path|basename",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // "/a/b.txt" gives "b.txt"; a path that ends in a slash, such as "/a/b/", gives empty
         // text.
         return Answer::success(fs::path(text_arg(a, "path")).filename().string());
       }},
      {"path|dirname",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // "/a/b.txt" gives "/a", and a bare "b.txt" gives empty text.
         return Answer::success(fs::path(text_arg(a, "path")).parent_path().string());
       }},
      {"path|extname",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // extension() keeps the dot and sees the last suffix alone: "a.tar.gz" yields ".gz",
         // answered as "gz". A name such as ".profile" has no extension.
         std::string e = fs::path(text_arg(a, "path")).extension().string();
         // The empty case is split off because substr(1) on empty text throws.
         return Answer::success(e.empty() ? e : e.substr(1));
       }},
      {"path|is_absolute", [](GtkShellImpl&, GtkWindowImpl&,
                              const json& a) { return Answer::success(fs::path(text_arg(a, "path")).is_absolute()); }},
      {"path|join",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // Parts are appended with the rules of std::filesystem: "/a" and "b" make "/a/b", but an
         // absolute part discards what came before, so "a" and "/b" make "/b". Parts that are not
         // strings are skipped, and no parts at all give empty text.
         fs::path p;
         if (a.contains("paths") && a["paths"].is_array())
           for (const auto& part : a["paths"])
             if (part.is_string()) p /= part.get<std::string>();
         return Answer::success(p.lexically_normal().string());
       }},
      {"path|normalize",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // Works on the text alone, without touching the disk: "/a/./b/../c" becomes "/a/c" even
         // when b is a symbolic link or does not exist.
         return Answer::success(fs::path(text_arg(a, "path")).lexically_normal().string());
       }},
      {"path|resolve",
       [](GtkShellImpl&, GtkWindowImpl&, const json& a) {
         // Same joining as path|join, but starting from the process's working directory, so
         // relative parts come out absolute. With no parts the answer is that directory itself.
         fs::path p = fs::current_path();
         if (a.contains("paths") && a["paths"].is_array())
           for (const auto& part : a["paths"])
             if (part.is_string()) p /= part.get<std::string>();
         return Answer::success(p.lexically_normal().string());
       }},
      {"path|resolve_directory",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) { return Answer::success(s.config_dir().string()); }},
      {"webview|get_all_webviews",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) {
         // Each window is listed as one web view, with the window's label serving as both names.
         json out = json::array();
         for (Window* w : s.windows()) out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
         return Answer::success(out);
       }},
      {"webview|webview_position",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) {
         return Answer::success(json{{"x", 0}, {"y", 0}});
       }},
      {"webview|webview_size",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(size_json(w.inner_size())); }},
      {"webview|internal_toggle_devtools",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(nullptr); }},
      {"window|activity_name",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) { return unsupported("window|activity_name"); }},
      {"window|scene_identifier",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) { return unsupported("window|scene_identifier"); }},
      {"window|available_monitors",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) {
         json out = json::array();
         for (const auto& m : s.monitors()) out.push_back(monitor_json(m));
         return Answer::success(out);
       }},
      {"window|current_monitor",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(monitor_json(w.current_monitor())); }},
      {"window|primary_monitor",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) { return Answer::success(monitor_json(s.primary_monitor())); }},
      {"window|monitor_from_point",
       [](GtkShellImpl& s, GtkWindowImpl&, const json& a) {
         // A coordinate left out counts as 0.
         const double x = a.value("x", 0.0), y = a.value("y", 0.0);
         // The left and top edges belong to a monitor, the right and bottom edges do not. With two
         // monitors 1920 wide side by side, x = 1920 falls on the second and never on both.
         for (const auto& m : s.monitors())
           if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
               y < m.position.y + m.size.height)
             return Answer::success(monitor_json(m));
         // A point outside every monitor is a valid question with the answer null, not an error.
         return Answer::success(nullptr);
       }},
      {"window|cursor_position",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) {
         // Unlike the monitor queries, a missing value is reported as an error here, so a page
         // that gets an answer can rely on x and y.
         auto p = s.cursor_position();
         return p ? Answer::success(position_json(p)) : Answer::error("cursor position unavailable");
       }},
      {"window|get_all_windows",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) {
         json out = json::array();
         for (Window* w : s.windows()) out.push_back(w->label());
         return Answer::success(out);
       }},
      {"window|inner_position",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(position_json(w.outer_position())); }},
      {"window|outer_position",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(position_json(w.outer_position())); }},
      {"window|inner_size",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(size_json(w.inner_size())); }},
      {"window|outer_size",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(size_json(w.outer_size())); }},
      {"window|internal_toggle_maximize",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         // The state is read at the moment of the call. Maximizing is a request to the window
         // manager, which acts on it later, so window|is_maximized asked straight afterwards can
         // still give the old state.
         if (gtk_window_is_maximized(GTK_WINDOW(w.widget())))
           gtk_window_unmaximize(GTK_WINDOW(w.widget()));
         else
           gtk_window_maximize(GTK_WINDOW(w.widget()));
         return Answer::success(nullptr);
       }},
      {"window|is_always_on_top",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(opt(w.is_always_on_top())); }},
      {"window|is_closable",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         // GTK's gboolean is an int; comparing it with FALSE makes a real bool, so that the page
         // gets true or false rather than a number. The other rows that read GTK flags do the
         // same.
         return Answer::success(gtk_window_get_deletable(GTK_WINDOW(w.widget())) != FALSE);
       }},
      {"window|is_decorated",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         return Answer::success(gtk_window_get_decorated(GTK_WINDOW(w.widget())) != FALSE);
       }},
      {"window|is_enabled", [](GtkShellImpl&, GtkWindowImpl& w,
                               const json&) { return Answer::success(gtk_widget_get_sensitive(w.widget()) != FALSE); }},
      {"window|is_focused",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(opt(w.is_focused())); }},
      {"window|is_fullscreen",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         // The GdkWindow is null until the widget is realized; such a window counts as not
         // fullscreen.
         GdkWindow* g = gtk_widget_get_window(w.widget());
         return Answer::success(g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
       }},
      {"window|is_maximizable",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         // The resizable flag stands for this too, so this answer and window|is_resizable agree.
         return Answer::success(gtk_window_get_resizable(GTK_WINDOW(w.widget())) != FALSE);
       }},
      {"window|is_maximized",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         return Answer::success(gtk_window_is_maximized(GTK_WINDOW(w.widget())) != FALSE);
       }},
      {"window|is_minimizable", [](GtkShellImpl&, GtkWindowImpl&, const json&) { return Answer::success(true); }},
      {"window|is_minimized",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         // The minimized state is a bit in the GdkWindow's state. As with fullscreen, a window not
         // yet realized answers false.
         GdkWindow* g = gtk_widget_get_window(w.widget());
         return Answer::success(g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0);
       }},
      {"window|is_resizable",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) {
         return Answer::success(gtk_window_get_resizable(GTK_WINDOW(w.widget())) != FALSE);
       }},
      {"window|is_visible",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(opt(w.is_visible())); }},
      {"window|scale_factor",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(w.scale_factor().value_or(1)); }},
      {"window|theme",
       [](GtkShellImpl&, GtkWindowImpl&, const json&) {
         // This is GTK's setting for preferring a dark variant, not the name of the theme in use.
         // The closing nullptr ends the list of properties.
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return Answer::success(dark ? "dark" : "light");
       }},
      {"window|title",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(w.title().value_or("")); }},
      {"window|guard_close",
       [](GtkShellImpl&, GtkWindowImpl& w, const json&) { return Answer::success(w.guard_close()); }},
      {"window|release_close_guard",
       [](GtkShellImpl&, GtkWindowImpl& w, const json& a) {
         // The order of the tests matters: releasing changes the window's state, so it comes last,
         // after the id has proved to be an unsigned number. A negative, fractional or text id
         // gets the same error as an unknown one.
         const bool known = a.is_object() && a.contains("id") && a["id"].is_number_unsigned() &&
                            w.release_close_guard(a["id"].get<std::uint64_t>());
         return known ? Answer::success(nullptr) : Answer::error("no such close guard");
       }},
      {"clipboard-manager|read_text",
       [](GtkShellImpl& s, GtkWindowImpl&, const json&) {
         // A clipboard that holds something other than text, such as an image, leads to the error.
         auto t = s.clipboard_text();
         return t ? Answer::success(*t) : Answer::error("the clipboard holds no text");
       }},
      {"clipboard-manager|write_text",
       [](GtkShellImpl& s, GtkWindowImpl&, const json& a) {
         // A missing or non-string `text` is written as empty text.
         return s.set_clipboard_text(text_arg(a, "text")) ? Answer::success(nullptr)
                                                          : Answer::error("the clipboard refused the text");
       }},
  };
  return table;
}

}  // namespace

Answer run_builtin_query(GtkShellImpl& shell, GtkWindowImpl& caller, const std::string& name, const json& args) {
  // Cuts off the first seven characters, so "plugin:app|name" is looked up as "app|name". The name
  // has to be at least that long, because substr throws when it starts past the end.
  auto it = queries().find(name.substr(std::string_view("plugin:").size()));
  if (it == queries().end()) return Answer::error(fmt::format("Command {} not found", name));
  // The command acts on the calling window unless the arguments carry a text `label`. An unknown
  // label is an error and does not fall back to the caller, which would otherwise answer for the
  // wrong window.
  GtkWindowImpl* target = &caller;
  if (args.is_object() && args.contains("label") && args["label"].is_string()) {
    target = shell.gtk_window(args["label"].get<std::string>());
    if (!target) return Answer::error("window not found");
  }
  // Many rows hand w.widget() to GTK without a check, so the target needs a live widget.
  // gtk_window ensures that for a labelled target.
  return it->second(shell, *target, args);
}

}  // namespace lv::shell
