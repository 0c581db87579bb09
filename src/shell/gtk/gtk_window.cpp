/*
 * Builds and drives one top-level GTK window that holds a WebKit view. The constructor sets up the
 * widget, gives the view its message handler and bridge script, connects the signals and then
 * starts the load. Page messages go through the bridge to the shell's handle_invoke, while
 * closing, loading and navigation come in as signals handled by free functions. Those find the
 * shell under the "lv-shell" key on the GTK widget, so that entry has to be set before they can
 * run. The methods ending in _impl act on the same widget.
 */
#include "shell/gtk/gtk_window.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/random.h>

#include "shell/gtk/c_callback.h"
#include "shell/gtk/gtk_shell_impl.h"
#include "shell/window_limits.h"

namespace lv::shell {
namespace {

// Gives 48 hex digits from 24 random bytes, two digits for each byte. A short or failed read ends
// the process, so no window is ever made with a partly filled key.
std::string random_key() {
  unsigned char bytes[24];
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) std::abort();  // no key, no safe channel
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// Installed before any page script runs: the command channel, the window label and event delivery.
// The invoke key stays in this closure; the page's scripts only ever send through it.
constexpr const char* kBridgeScript = R"JS((function () {
  var handlers = new Map();
  // Taken now, so a later script that replaces the method never sees the key.
  var channel = window.webkit.messageHandlers.lv;
  var post = channel.postMessage.bind(channel);
  var key = %KEY%;
  // A message carries a typed array only as an object of numbered fields, so bytes go as text.
  function base64(bytes) {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  var bridge = {
    label: %LABEL%,
    // Resolves with the answer's JSON text: [true, value] or [false, error]. `byteFields` are byte
    // arguments sent beside JSON text.
    send: function (name, body, byteFields) {
      if (typeof body !== "string") return post({ key: key, name: name, bytes: base64(body) });
      var message = { key: key, name: name, body: body };
      if (byteFields) {
        message.byteFields = {};
        Object.keys(byteFields).forEach(function (field) { message.byteFields[field] = base64(byteFields[field]); });
      }
      return post(message);
    },
    on: function (event, fn) {
      var set = handlers.get(event);
      if (!set) { set = new Set(); handlers.set(event, set); }
      set.add(fn);
      return function () { set.delete(fn); };
    },
    // Settles once every handler's own promise has: the back end paces some events on it.
    deliver: function (event, payload) {
      var set = handlers.get(event);
      if (!set) return;
      var taking = [];
      Array.from(set).forEach(function (fn) {
        try {
          var taken = fn(payload);
          if (taken && typeof taken.then === "function") taking.push(taken.then(null, function () {}));
        } catch (e) { console.error(e); }
      });
      if (taking.length) return Promise.all(taking).then(function () {});
    }
  };
  Object.defineProperty(window, "__LV_IPC__", { value: Object.freeze(bridge) });
})();)JS";

// The search goes on behind the inserted text, so a `to` that contains `from` does not loop: "a"
// to "aa" in "aba" gives "aabaa". `from` must not be empty, as an empty string is found at every
// position.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// TRUE tells WebKit that the message was taken, so the reply object is the shell's to answer, now
// or later.
gboolean on_invoke_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer shell) {
  guarded("command message", [&] { static_cast<GtkShellImpl*>(shell)->handle_invoke(manager, message, reply); });
  return TRUE;
}

// Runs for the title bar's close button and for close_impl() alike. TRUE stops GTK from destroying
// the window; `prevent` starts as false, so the window closes unless the shell objects.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  bool prevent = false;
  guarded("window close", [&] {
    static_cast<GtkShellImpl*>(g_object_get_data(G_OBJECT(w->widget()), "lv-shell"))
        ->on_window_close_requested(*w, prevent);
  });
  return prevent ? TRUE : FALSE;
}

// The shell is read from the signal's own widget, before the window forgets that widget. Nothing
// touches `w` after the shell has been told, since the shell owns the window objects and may drop
// this one.
void on_destroy(GtkWidget* widget, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto* shell = static_cast<GtkShellImpl*>(g_object_get_data(G_OBJECT(widget), "lv-shell"));
  w->forget_widget();
  guarded("window destroyed", [&] { shell->on_window_destroyed(*w); });
}

// Connected for the "main" window only. Both key values are tested because Shift or Caps Lock
// turns q into Q. The handler runs before GTK passes the key to the page, so Ctrl+Q never reaches
// it, and FALSE lets other keys through.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  if (ctrl && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
    guarded("quit key", [&] { static_cast<GtkShellImpl*>(g_object_get_data(G_OBJECT(widget), "lv-shell"))->exit(0); });
    return TRUE;
  }
  return FALSE;
}

// Finds the shell through the widget, so it works only after "lv-shell" has been set and while the
// window still has its widget.
void tell_page_step(GtkWindowImpl& w, std::string_view step) {
  const auto& told =
      static_cast<GtkShellImpl*>(g_object_get_data(G_OBJECT(w.widget()), "lv-shell"))->options().page_step;
  if (told) told(w.label(), step);
}

// Turns on one of WebKit's optional features by its identifier, where this WebKit has it.
void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  // The list is ours to release, but the features in it belong to the list, so they are used only
  // before the unref below.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

// WebKit reports the commit of a new document before the end of its load, so the two branches here
// run in the order opposite to how they are written.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (event == WEBKIT_LOAD_FINISHED) {
    // The page's files were decompressed on the heap to be served and are freed: hand those pages back.
    malloc_trim(0);
    tell_page_step(*w, "loaded");
  }
  // A new document has no listeners and no close guards yet.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Cleared at the commit and not at the end of the load, because listeners that the new page adds
  // while it loads would be lost then.
  w->listened_events().clear();
  w->clear_close_guards();
}

// Decides where a link or page change may go. Other decision types, such as those on responses,
// return FALSE and keep WebKit's default. A request for a new window is never granted: a web or
// mail address goes to the desktop, while one for the application's own pages is just dropped,
// since both tests that allow loading ask for a plain navigation.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto* w = static_cast<GtkWindowImpl*>(self);
  auto* shell = static_cast<GtkShellImpl*>(g_object_get_data(G_OBJECT(w->widget()), "lv-shell"));
  const std::string origin = shell->options().page_scheme + "://localhost/";
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.rfind(origin, 0) == 0) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A page's own file (a link with a download name to a blob or data address) becomes a download;
  // the shell decides where it goes.
  const std::string own_blob = "blob:" + shell->options().page_scheme + "://localhost/";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (target.rfind(own_blob, 0) == 0 || target.rfind("data:", 0) == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Foreign pages never load inside the application; web links go to the desktop's browser.
  webkit_policy_decision_ignore(decision);
  if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0 || target.rfind("mailto:", 0) == 0)
    shell->open_external(target);
  return TRUE;
}

}  // namespace

// The order of the steps matters: the shell pointer comes before any callback, the visual before
// the window is realized, and the bridge script and signal handlers before the first load.
GtkWindowImpl::GtkWindowImpl(GtkShellImpl& shell, const WindowSpec& spec)
    : Window(spec.label, shell), shell_(shell), invoke_key_(random_key()), always_on_top_(spec.always_on_top) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data(G_OBJECT(window_), "lv-shell", &shell_);
  // Told before the web view exists, so a listener can count on the label but not yet on a page.
  tell_page_step(*this, "window");
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), window_extent(spec.size.width), window_extent(spec.size.height));
  // A window that cannot be resized keeps its size request, so the size goes there too.
  if (!spec.resizable)
    gtk_widget_set_size_request(window_, window_extent(spec.size.width), window_extent(spec.size.height));
  // The mask makes GTK read only the two minimum fields; the zeros in the rest of the struct are
  // ignored.
  if (spec.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = window_extent(spec.min_size->width);
    geometry.min_height = window_extent(spec.min_size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (spec.position)
    gtk_window_move(GTK_WINDOW(window_), window_coordinate(spec.position->x), window_coordinate(spec.position->y));
  gtk_window_set_decorated(GTK_WINDOW(window_), spec.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window_), spec.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(window_), spec.always_on_top);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), spec.focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), spec.focusable);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), spec.skip_taskbar);
  // Without a compositing manager an RGBA window shows garbage where it is clear, so it stays opaque.
  const bool transparent = spec.transparent && gdk_screen_is_composited(gtk_widget_get_screen(window_));
  // The visual can only be chosen before the window is realized. Being app-paintable keeps GTK
  // from drawing the theme's background behind the page.
  if (transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The context, content manager and automation flag can be set only while the view is being
  // constructed, hence g_object_new with properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.context(), "user-content-manager",
                                       content, "is-controlled-by-automation", shell_.options().automation, nullptr));
  // The view holds its own reference to the manager, so the one from its creation is dropped.
  g_object_unref(content);
  install_command_channel();
  // The view paints an opaque background by default, which would cover the clear window behind it.
  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, shell_.options().developer_extras);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Composite only what changed, so a turning spinner does not composite the whole window on every frame.
  // Not in a transparent window: there a frame keeps only its changed region and the compositing manager
  // shows the rest of the window as clear.
  if (!transparent) enable_feature(settings, "UseDamagingInformationForCompositing");
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // The handlers get a raw `this`, so this object must neither move nor go away before its widget;
  // the destructor destroys the widget for that reason.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  if (label() == "main") g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  load(spec.url);
  // A hidden window is still realized, which creates its GdkWindow. Calls that need one, such as
  // set_ignore_cursor_events_impl, then work before it is first shown.
  if (spec.visible)
    gtk_widget_show_all(window_);
  else
    gtk_widget_realize(window_);
}

// A window that GTK has destroyed already was told to forget its widget in on_destroy, so nothing
// is left to do. Otherwise the destroy call runs on_destroy, and the shell hears of it while this
// destructor is still running.
GtkWindowImpl::~GtkWindowImpl() {
  if (window_) gtk_widget_destroy(window_);
}

// The name "lv" has to be the same in the signal's detail, in the registration and in the script's
// messageHandlers.lv. The signal is connected first, so no message can arrive without a listener.
void GtkWindowImpl::install_command_channel() {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  g_signal_connect(content, "script-message-with-reply-received::lv", G_CALLBACK(on_invoke_message), &shell_);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lv", nullptr);
  install_bridge_script();
}

// json().dump() turns both values into quoted, escaped script literals: the label main becomes
// "main" with its quotes. The key is filled in first, so a label that happens to contain %KEY% is
// left as it is.
void GtkWindowImpl::install_bridge_script() {
  std::string source = replace_all(kBridgeScript, "%KEY%", json(invoke_key_).dump());
  source = replace_all(source, "%LABEL%", json(label()).dump());
  const std::string allow = shell_.options().page_scheme + "://localhost/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // Only the top frame of the application's own pages gets the script; embedded frames get neither
  // the bridge nor the key.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), script);
  webkit_user_script_unref(script);
}

// Takes a path within the application, with or without one leading slash: "/index.html" and
// "index.html" load the same page, and an empty string loads the root.
void GtkWindowImpl::load(const std::string& url) {
  std::string path = url;
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  webkit_web_view_load_uri(view_, (shell_.options().page_scheme + "://localhost/" + path).c_str());
}

// Shows the children too, because a window that was created hidden has never had its web view
// shown.
bool GtkWindowImpl::show_impl() {
  gtk_widget_show_all(window_);
  return true;
}
bool GtkWindowImpl::hide_impl() {
  gtk_widget_hide(window_);
  return true;
}
bool GtkWindowImpl::unminimize_impl() {
  gtk_window_deiconify(GTK_WINDOW(window_));
  return true;
}
// Presenting raises the window and asks for activation; the grab then puts the keyboard focus on
// the page inside it.
bool GtkWindowImpl::set_focus_impl() {
  gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}
// The state is kept here as well because GTK 3 has no getter for it.
bool GtkWindowImpl::set_always_on_top_impl(bool on) {
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  always_on_top_ = on;
  return true;
}
bool GtkWindowImpl::set_focusable_impl(bool on) {
  gtk_window_set_accept_focus(GTK_WINDOW(window_), on);
  return true;
}
// An empty input region lets clicks fall through to whatever lies below, and a null region makes
// the whole window take input again. The region belongs to the GdkWindow, so this fails with false
// until the window is realized.
bool GtkWindowImpl::set_ignore_cursor_events_impl(bool ignore) {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return false;
  if (ignore) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
  return true;
}
bool GtkWindowImpl::set_position_impl(Position logical) {
  gtk_window_move(GTK_WINDOW(window_), window_coordinate(logical.x), window_coordinate(logical.y));
  return true;
}
bool GtkWindowImpl::set_size_impl(Size logical) {
  const int width = window_extent(logical.width), height = window_extent(logical.height);
  // A window that cannot be resized keeps its size request, so the new size goes there too.
  if (!gtk_window_get_resizable(GTK_WINDOW(window_))) {
    gtk_widget_set_size_request(window_, width, height);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  }
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  return true;
}
// Only asks for the close: GTK sends a delete event, and on_delete lets the shell refuse. The
// answer true therefore does not mean that the window is gone.
bool GtkWindowImpl::close_impl() {
  gtk_window_close(GTK_WINDOW(window_));
  return true;
}

// This is the widget's own flag, so a minimized window still counts as visible.
std::optional<bool> GtkWindowImpl::is_visible_impl() const { return gtk_widget_get_visible(window_) != FALSE; }
bool GtkWindowImpl::is_focused_impl() const { return gtk_window_is_active(GTK_WINDOW(window_)) != FALSE; }
// These are logical coordinates of the kind gtk_window_move takes, so a position read here can be
// given back to set_position_impl.
Position GtkWindowImpl::outer_position_impl() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {static_cast<double>(x), static_cast<double>(y)};
}
// The size of the content in logical pixels, without the window manager's frame.
Size GtkWindowImpl::inner_size_impl() const {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}
// Includes the window manager's frame. Before the window is realized there is no frame to measure,
// so the inner size stands in.
Size GtkWindowImpl::outer_size_impl() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return inner_size_impl();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return {static_cast<double>(frame.width), static_cast<double>(frame.height)};
}
// GTK 3 knows whole scale factors only, so the answer is 1 or 2 but never 1.5.
double GtkWindowImpl::scale_factor_impl() const { return gtk_widget_get_scale_factor(window_); }
std::string GtkWindowImpl::title_impl() const {
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t ? t : "";
}
// Without a GdkWindow the primary monitor is taken instead. Either lookup can come back null, and
// then there is no answer.
std::optional<Monitor> GtkWindowImpl::current_monitor_impl() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!m) return std::nullopt;
  return to_monitor(m);
}

// GDK gives monitor areas in logical pixels, and each value is multiplied by the monitor's scale:
// 1920 x 1080 at scale 2 becomes 3840 x 2160. Window positions and sizes above stay logical, so
// the two must be converted before they are compared. A monitor without a model name gets an empty
// one.
Monitor to_monitor(GdkMonitor* m) {
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  const double s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return Monitor{model ? model : "",
                 {geo.x * s, geo.y * s},
                 {geo.width * s, geo.height * s},
                 {work.x * s, work.y * s},
                 {work.width * s, work.height * s},
                 s};
}

}  // namespace lv::shell
