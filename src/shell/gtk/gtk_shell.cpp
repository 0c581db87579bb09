#include "shell/gtk/gtk_shell.h"

#include "shell/gtk/c_callback.h"

#include <fmt/format.h>
#include <iostream>

#include "shell/gtk/builtin_commands.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"

namespace lv::shell {
namespace {

void ipc_request_cb(WebKitURISchemeRequest* request, gpointer self) {
  guarded("ipc request", [&] { static_cast<GtkShell*>(self)->handle_ipc(request); });
}
void page_request_cb(WebKitURISchemeRequest* request, gpointer self) {
  guarded("page request", [&] { static_cast<GtkShell*>(self)->handle_page(request); });
}

GtkWidget* create_web_view_cb(WebKitAutomationSession*, gpointer self) {
  WebKitWebView* view = static_cast<GtkShell*>(self)->main_view();
  return view ? GTK_WIDGET(view) : nullptr;
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->options().app_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(shell->options().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view_cb), self);
}

std::filesystem::path app_dir(const char* base, const std::string& identifier) {
  return std::filesystem::path(base) / identifier;
}

}  // namespace

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
  const std::string data = app_dir(g_get_user_data_dir(), options_.identifier).string();
  const std::string cache = app_dir(g_get_user_cache_dir(), options_.identifier).string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                           "base-cache-directory", cache.c_str(), nullptr);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, nullptr));
  g_object_unref(data_manager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, options_.page_scheme.c_str(), page_request_cb, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, "ipc", ipc_request_cb, this, nullptr);
  for (const char* scheme : {options_.page_scheme.c_str(), "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(automation_started_cb), this);
  }
}

GtkShell::~GtkShell() {
  windows_.clear();
  destroy_tray(tray_);
  if (context_) g_object_unref(context_);
}

int GtkShell::run() {
  gtk_main();
  return exit_code_;
}

void GtkShell::exit(int code) {
  post([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

Window* GtkShell::window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label && w->widget()) return w.get();
  return nullptr;
}

std::vector<Window*> GtkShell::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (w->widget()) out.push_back(w.get());
  return out;
}

Window* GtkShell::create_window(const WindowSpec& spec, std::string& error) {
  if (window(spec.label)) {
    error = fmt::format("a window with the label `{}` already exists", spec.label);
    return nullptr;
  }
  windows_.push_back(std::make_unique<GtkWindowImpl>(*this, spec));
  return windows_.back().get();
}

GtkWindowImpl* GtkShell::window_for_view(WebKitWebView* view) {
  for (auto& w : windows_)
    if (w->view() == view && w->widget()) return w.get();
  return nullptr;
}

WebKitWebView* GtkShell::main_view() {
  auto* w = static_cast<GtkWindowImpl*>(window("main"));
  return w ? w->view() : nullptr;
}

void GtkShell::on_window_close_requested(GtkWindowImpl& w, bool& prevent) {
  if (window_hook_) window_hook_(w, WindowEventKind::CloseRequested, prevent);
}

void GtkShell::on_window_destroyed(GtkWindowImpl& w) {
  bool ignored = false;
  if (window_hook_) window_hook_(w, WindowEventKind::Destroyed, ignored);
  // The object itself goes on the next turn: the destroy signal is still running on it.
  GtkWindowImpl* dead = &w;
  post([this, dead] {
    std::erase_if(windows_, [dead](const auto& p) { return p.get() == dead; });
  });
}

std::vector<Monitor> GtkShell::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) out.push_back(to_monitor(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<Monitor> GtkShell::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!m && display && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (!m) return std::nullopt;
  return to_monitor(m);
}

std::optional<Position> GtkShell::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  const double s = m ? gdk_monitor_get_scale_factor(m) : 1;
  return Position{x * s, y * s};
}

std::optional<std::string> GtkShell::clipboard_text() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

bool GtkShell::set_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_store(clipboard);
  return true;
}

bool GtkShell::build_tray(TraySpec spec, std::string& error) {
  tray_spec_ = std::make_shared<TraySpec>(std::move(spec));
  tray_ = create_tray(*tray_spec_, config_dir(), error);
  return tray_ != nullptr;
}

void GtkShell::open_external(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::cerr << "could not open " << url << ": " << (err ? err->message : "unknown error") << "\n";
    g_clear_error(&err);
  }
}

std::filesystem::path GtkShell::config_dir() const { return app_dir(g_get_user_config_dir(), options_.identifier); }

void GtkShell::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
    if (!drain_scheduled_) drain_scheduled_ = schedule = true;
  }
  if (schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer self) -> gboolean {
      static_cast<GtkShell*>(self)->drain_queue();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void GtkShell::drain_queue() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) {
        drain_scheduled_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    guarded("main-loop task", task);
  }
}

void GtkShell::emit(const std::string& event, const json& payload) {
  post([this, event, payload] {
    for (auto& w : windows_)
      if (w->widget()) deliver(*w, event, payload);
  });
}

void GtkShell::emit_to(const std::string& label, const std::string& event, const json& payload) {
  post([this, label, event, payload] {
    for (auto& w : windows_)
      if (w->widget() && w->label() == label) deliver(*w, event, payload);
  });
}

void GtkShell::deliver(GtkWindowImpl& w, const std::string& event, const json& payload) {
  if (!w.listened_events().contains(event)) return;
  const std::string script = fmt::format("window.__LV_IPC__ && window.__LV_IPC__.deliver({}, {});", json(event).dump(),
                                         payload.dump(-1, ' ', false, json::error_handler_t::replace));
  webkit_web_view_evaluate_javascript(w.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Answer GtkShell::run_builtin(GtkWindowImpl& caller, const std::string& name, const json& args) {
  if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return Answer::error("invalid args `event` for command `" + name.substr(7) + "`: missing required key event");
    if (name == "plugin:event|listen") caller.listened_events().insert(args["event"].get<std::string>());
    return Answer::success(nullptr);
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return Answer::error("invalid args `event` for command `" + name.substr(7) + "`: missing required key event");
    const json payload = args.value("payload", json(nullptr));
    if (name == "plugin:event|emit") emit(args["event"].get<std::string>(), payload);
    else if (!args.contains("target") || !args["target"].is_string())
      return Answer::error("invalid args `target` for command `event|emit_to`: missing required key target");
    else emit_to(args["target"].get<std::string>(), args["event"].get<std::string>(), payload);
    return Answer::success(nullptr);
  }
  return run_builtin_query(*this, caller, name, args);
}

void GtkShell::handle_page(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string error;
  auto asset = options_.assets ? options_.assets->lookup(path ? path : "/", error) : std::nullopt;
  if (!asset) {
    if (error.empty()) error = std::string("asset not found: ") + (path ? path : "/");
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, error.c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->mime == "text/html") soup_message_headers_append(headers, "Content-Security-Policy", options_.csp.c_str());
  // Headers set this way replace the response's own content type, so it goes in again here.
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The page build marks its scripts and style sheets crossorigin; without this the style sheet is dropped.
  const std::string origin = options_.page_scheme + "://localhost";
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

}  // namespace lv::shell
