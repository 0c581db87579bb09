/*
 * Runs the shell on GTK and WebKitGTK: it starts GTK, sets up the web context, serves the pages'
 * files through a custom scheme and carries events, downloads and desktop calls between pages and
 * program. GtkShell::create comes first, then run, which turns the main loop until exit. Events
 * and exit go through post, whose locked queue is drained in order on the main loop, so they may
 * come from other threads. A destroyed window's object stays in the list until a later task erases
 * it, which is why look-ups skip windows without a widget.
 */
#include <fmt/format.h>
#include <glib-unix.h>

#include <csignal>
#include <iostream>

#include "shell/downloads.h"
#include "shell/gtk/builtin_commands.h"
#include "shell/gtk/c_callback.h"
#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/window_icons.h"

namespace lv::shell {
namespace {

// WebKit passes back the pointer given at registration, so the shell has to outlive the requests
// of its context.
void page_request_cb(WebKitURISchemeRequest* request, gpointer self) {
  guarded("page request", [&] { static_cast<GtkShellImpl*>(self)->handle_page(request); });
}

// An automation session gets the view of the existing main window instead of a new one, so it
// drives the program as the user sees it. Null when that window is not open.
GtkWidget* create_web_view_cb(WebKitAutomationSession*, gpointer self) {
  WebKitWebView* view = static_cast<GtkShellImpl*>(self)->main_view();
  return view ? GTK_WIDGET(view) : nullptr;
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  guarded("download", [&] { static_cast<GtkShellImpl*>(self)->handle_download(download); });
}

// Gives the new session the program's name and version, then connects the signal through which the
// session asks for a view.
void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<GtkShellImpl*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->options().app_name.c_str());
  // sscanf leaves untouched what it cannot read, so the zeros stand for missing parts: "1.4" gives
  // 1, 4 and 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(shell->options().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view_cb), self);
}

std::filesystem::path app_dir(const char* base, const std::string& identifier) {
  return std::filesystem::path(base) / identifier;
}

// rfind with start 0 can match at the beginning alone, which makes it a prefix test. A blob
// address must belong to the pages' own scheme and host; a data address carries its content in
// itself and has no such origin to compare.
bool is_page_file(const std::string& uri, const std::string& page_scheme) {
  return uri.rfind("blob:" + page_scheme + "://localhost/", 0) == 0 || uri.rfind("data:", 0) == 0;
}

// Chooses where a download goes once WebKit has a suggested name. TRUE tells WebKit that the
// choice is made here; it is returned after a refusal too, so that no default destination is
// picked for the cancelled download.
gboolean decide_destination_cb(WebKitDownload* download, const gchar* suggested, gpointer) {
  auto folder = user_download_folder();
  // A missing folder is turned into the same result type as a failed reservation, so one check
  // below handles both. A null suggestion becomes empty text because a string_view cannot be made
  // from null.
  auto reserved = folder.ok() ? reserve_download_file(folder.value(), suggested ? suggested : "")
                              : failure_of<std::filesystem::path>(folder);
  if (!reserved.ok()) {
    std::cerr << "download refused: " << reserved.error() << "\n";
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string path = reserved.value().string();
  // Leaves the path on the download itself for the failed and finished handlers. The download owns
  // this copy and g_free releases it with the download. A refused download never gets one, so both
  // handlers test for null.
  g_object_set_data_full(G_OBJECT(download), "lv-reserved", g_strdup(path.c_str()), g_free);
  // The name was created empty and exclusively just now; the download fills that file.
  webkit_download_set_allow_overwrite(download, TRUE);
  // WebKit wants the destination as a URI. The conversion escapes what a plain path may contain: a
  // space becomes %20.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void download_failed_cb(WebKitDownload* download, GError* error, gpointer) {
  const char* reserved = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "lv-reserved"));
  std::cerr << "download failed: " << (error ? error->message : "unknown error") << "\n";
  std::error_code ec;
  // Removes the reserved file if nothing was written to it; a partly filled one stays. When the
  // size cannot be read, file_size reports through ec instead of throwing, and nothing is removed.
  if (reserved && std::filesystem::file_size(reserved, ec) == 0 && !ec) std::filesystem::remove(reserved, ec);
}

void download_finished_cb(WebKitDownload* download, gpointer) {
  const char* reserved = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "lv-reserved"));
  if (reserved) std::cout << "download saved: " << reserved << std::endl;
}

// One paced event on its way to the pages; the sender hears it was taken once the last page let go.
class PacedDelivery {
 public:
  explicit PacedDelivery(std::function<void()> taken) : taken_(std::move(taken)) {}
  // A copy would run `taken_` a second time; pages share one object through shared_ptr instead.
  PacedDelivery(const PacedDelivery&) = delete;
  // The destructor is the signal: it runs when the last shared_ptr goes. A destructor must not
  // throw, hence guarded.
  ~PacedDelivery() { guarded("paced event taken", taken_); }

 private:
  std::function<void()> taken_;
};

// One function text for every event, the event and its payload's JSON as arguments: the page
// compiles it once instead of parsing a new script per event.
constexpr std::string_view kDeliverFunction =
    "return window.__LV_IPC__ && window.__LV_IPC__.deliver(event, JSON.parse(payload));";

// The dictionary keys become the argument names of the page function, so "event" and "payload"
// must match the names used in kDeliverFunction. Both texts have to be valid UTF-8, which
// g_variant_new_string requires. The result is a floating reference that the WebKit call takes
// over.
GVariant* event_arguments(const std::string& event, const std::string& payload_json) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  return g_variant_builder_end(&args);
}

// `pending`, when given, hears the page took the event once the page's handlers settled.
void deliver_to(GtkWindowImpl& w, const std::string& event, const std::string& payload_json,
                const std::shared_ptr<PacedDelivery>& pending) {
  // Without `pending` both stay null, and WebKit runs the function without reporting back.
  GAsyncReadyCallback settled = nullptr;
  gpointer holder = nullptr;
  if (pending) {
    // A page that goes away ends the call with an error, which also counts as taken.
    settled = [](GObject* view, GAsyncResult* result, gpointer held) {
      // The finish call collects the outcome. It yields either a value or an error, and each has
      // to be released.
      GError* error = nullptr;
      if (JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
      g_clear_error(&error);
      // Gives up this page's share, whatever the outcome. The last page to do so destroys the
      // PacedDelivery and thereby tells the sender.
      delete static_cast<std::shared_ptr<PacedDelivery>*>(held);
    };
    // A C callback carries a single raw pointer, so the shared_ptr travels in a heap object of its
    // own, one per page. With two listening windows there are two, and `taken` waits for both to
    // be deleted.
    holder = new std::shared_ptr<PacedDelivery>(pending);
  }
  // The `return` in the function text matters: when the page's deliver returns a promise, WebKit
  // waits for it before it calls `settled`.
  webkit_web_view_call_async_javascript_function(
      w.view(), kDeliverFunction.data(), static_cast<gssize>(kDeliverFunction.size()),
      event_arguments(event, payload_json), nullptr, nullptr, nullptr, settled, holder);
}

}  // namespace

// Only files that our own pages make (blob and data addresses) are saved; anything else is dropped.
void GtkShellImpl::handle_download(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  WebKitWebView* view = webkit_download_get_web_view(download);
  // The null tests come first because is_page_file builds a string from the address. The view must
  // belong to a window that is still open.
  if (!uri || !view || !window_for_view(view) || !is_page_file(uri, options_.page_scheme)) {
    webkit_download_cancel(download);
    return;
  }
  // The handlers are connected after the check, so decide_destination_cb sees accepted downloads
  // alone and does not repeat it.
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), this);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed_cb), this);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished_cb), this);
}

Result<std::unique_ptr<GtkShell>> GtkShell::create(int& argc, char**& argv, GtkShellOptions options) {
  // Each Skia painting thread holds its own GL context with its own caches (20 to 35 MiB at idle under
  // llvmpipe); our pages are small enough to paint on the compositor's own context. The web process
  // inherits this when it starts; a value set from outside wins. Set before GTK starts any thread.
  g_setenv("WEBKIT_SKIA_GPU_PAINTING_THREADS", "0", FALSE);
  // The floating windows place themselves, stay above others and follow the cursor, which Wayland
  // forbids: a Wayland session runs the program on XWayland.
  gdk_set_allowed_backends("x11");
  // Unlike gtk_init, this returns FALSE when no display opens, so the caller gets an error text
  // instead of an ended process.
  if (!gtk_init_check(&argc, &argv)) return Result<std::unique_ptr<GtkShell>>::failure("cannot open the display");
  // The window class that the desktop entry's StartupWMClass names.
  gdk_set_program_class(options.app_name.c_str());
  // Default icons apply to windows made later, so they are set before the shell exists. The
  // options are moved in the next step and must not be read after it.
  set_default_window_icons(options.icon_rgba, options.icon_files);
  return Result<std::unique_ptr<GtkShell>>::success(std::make_unique<GtkShellImpl>(std::move(options)));
}

// Keeps the id of the constructing thread as the main thread, so the shell has to be made on the
// thread that will call run.
GtkShellImpl::GtkShellImpl(GtkShellOptions options)
    : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
  const std::string data = app_dir(g_get_user_data_dir(), options_.identifier).string();
  const std::string cache = app_dir(g_get_user_cache_dir(), options_.identifier).string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // Our pages stay far below 300 MB. A web process grown past 240 MB lets go of its caches and collects
  // its heap, checked every few seconds, so memory a page used once does not stay held. Below that nothing
  // is let go: the release runs again at every check while the process stays past the mark, and a page
  // that rebuilds its style and font caches every few seconds answers each click more slowly.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 300);
  // The strict mark is 0.9 of 300 MB, or 270 MB. It is set first because WebKit requires the
  // conservative mark to lie below it, and 0.8 lies above the default strict value.
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.8);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 5.0);
  // Both properties can be given at construction alone, which is why the context is made with
  // g_object_new after they are ready.
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                             "memory-pressure-settings", pressure, nullptr));
  // The context has its own hold on both by now, so the local ones are released.
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data_manager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, options_.page_scheme.c_str(), page_request_cb, this, nullptr);
  // Counts the pages as a secure context, which some web features demand. The next call lets
  // cross-origin requests reach the scheme, as needed for files that the pages mark crossorigin.
  webkit_security_manager_register_uri_scheme_as_secure(security, options_.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.page_scheme.c_str());
  g_signal_connect(context_, "download-started", G_CALLBACK(download_started_cb), this);
  // Automation stays off unless the options ask for it, so an ordinary run cannot be driven from
  // outside through WebKit's automation.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(automation_started_cb), this);
  }
}

// The windows were built with a reference to this shell, so they go first, while its other members
// still exist. The context is released last.
GtkShellImpl::~GtkShellImpl() {
  windows_.clear();
  tray_.reset();
  if (context_) g_object_unref(context_);
}

int GtkShellImpl::run() {
  // A service manager's stop ends the loop normally, so the program cleans up as on a quit.
  for (int signal : {SIGTERM, SIGINT})
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          // GLib delivers these signals as ordinary main-loop callbacks, not inside a signal
          // handler, so exit may lock and allocate here.
          static_cast<GtkShellImpl*>(self)->exit(0);
          // Keeps the source installed, so a repeated signal is also handled instead of killing
          // the process.
          return G_SOURCE_CONTINUE;
        },
        this);
  // Blocks until the task posted by exit calls gtk_main_quit; the code that task stored is then
  // returned.
  gtk_main();
  return exit_code_;
}

// Posting makes this callable from any thread and lets tasks queued earlier run first. Called
// before run, it waits in the queue until the loop turns.
void GtkShellImpl::exit(int code) {
  post([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkShellImpl::exit_with_error(int code, const std::string& message) {
  std::cerr << message << "\n";
  exit(code);
}

GtkWindowImpl* GtkShellImpl::gtk_window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label && w->widget()) return w.get();
  return nullptr;
}

// The pointers are borrowed. They stay good until the window's object is erased, so they should
// not be kept across turns of the main loop.
std::vector<Window*> GtkShellImpl::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (w->widget()) out.push_back(w.get());
  return out;
}

Result<Window*> GtkShellImpl::create_window(const WindowSpec& spec) {
  if (window(spec.label))
    return Result<Window*>::failure(fmt::format("a window with the label `{}` already exists", spec.label));
  // The vector holds unique_ptrs, so an object keeps its address when the vector grows, and the
  // pointer returned here stays good until the window is erased.
  windows_.push_back(std::make_unique<GtkWindowImpl>(*this, spec));
  return Result<Window*>::success(windows_.back().get());
}

GtkWindowImpl* GtkShellImpl::window_for_view(WebKitWebView* view) {
  for (auto& w : windows_)
    if (w->view() == view && w->widget()) return w.get();
  return nullptr;
}

GtkWindowImpl* GtkShellImpl::window_for_content_manager(WebKitUserContentManager* manager) {
  // The widget test comes before view() is handed to WebKit, so a window being torn down is never
  // asked for its view's manager.
  for (auto& w : windows_)
    if (w->widget() && webkit_web_view_get_user_content_manager(w->view()) == manager) return w.get();
  return nullptr;
}

WebKitWebView* GtkShellImpl::main_view() {
  GtkWindowImpl* w = gtk_window("main");
  return w ? w->view() : nullptr;
}

void GtkShellImpl::on_window_close_requested(GtkWindowImpl& w, bool& prevent) {
  // A close guard wins outright: the hook is not asked. Without a guard the hook may set
  // `prevent`, and without a hook it keeps the value it came with.
  if (w.close_guarded()) {
    prevent = true;
    return;
  }
  if (window_hook_) window_hook_(w, WindowEventKind::CloseRequested, prevent);
}

void GtkShellImpl::on_window_destroyed(GtkWindowImpl& w) {
  // Destruction cannot be prevented; the flag just fills the hook's third parameter.
  bool ignored = false;
  if (window_hook_) window_hook_(w, WindowEventKind::Destroyed, ignored);
  // The object itself goes on the next turn: the destroy signal is still running on it.
  GtkWindowImpl* dead = &w;
  // The task compares addresses and never follows `dead`, so it does nothing if the window has
  // already left the list.
  post([this, dead] { std::erase_if(windows_, [dead](const auto& p) { return p.get() == dead; }); });
}

std::vector<Monitor> GtkShellImpl::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the loop does not start and the list is empty.
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(to_monitor(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<Monitor> GtkShellImpl::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // An X server may name no primary monitor; the first one then stands in. Nothing is returned
  // when there is no display or no monitor.
  if (!m && display && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (!m) return std::nullopt;
  return to_monitor(m);
}

std::optional<Position> GtkShellImpl::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  // GDK reports the pointer in logical units. They are multiplied by the scale factor of the
  // monitor under it: (400, 300) at factor 2 becomes (800, 600). Without a monitor the factor is
  // 1.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
  const double s = m ? gdk_monitor_get_scale_factor(m) : 1;
  return Position{x * s, y * s};
}

// On X11 this depends on a running compositing manager, which can start or stop during a session,
// so the answer is fetched anew on each call.
bool GtkShellImpl::compositing() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

std::optional<std::string> GtkShellImpl::clipboard_text() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Waits for the clipboard's owner by running the main loop, so other callbacks and queued tasks
  // can run before this returns. Callers must not count on shell state staying the same across the
  // call.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

bool GtkShellImpl::set_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Asks a clipboard manager to take over the text, so it can outlast the program.
  gtk_clipboard_store(clipboard);
  return true;
}

Result<void> GtkShellImpl::build_tray(TraySpec spec) {
  // The spec sits on the heap so that its address stays the same when ownership passes to
  // tray_spec_ below; the tray is built from a reference to it.
  auto spec_kept = std::make_unique<TraySpec>(std::move(spec));
  auto tray = GtkTray::create(*spec_kept, config_dir());
  if (!tray.ok()) return Result<void>::failure(tray.error());
  // The old tray is replaced before the old spec, so it never outlives the spec it was built from.
  // A failed build returns before this and leaves the old pair in place.
  tray_ = std::move(tray.value());
  tray_spec_ = std::move(spec_kept);
  return Result<void>::success();
}

void GtkShellImpl::open_external(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::cerr << "could not open " << url << ": " << (err ? err->message : "unknown error") << "\n";
    g_clear_error(&err);
  }
}

std::filesystem::path GtkShellImpl::config_dir() const { return app_dir(g_get_user_config_dir(), options_.identifier); }

void GtkShellImpl::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
    // The flag allows one pending drain at a time: a hundred posts in a row add one GLib source.
    // It is set under the same lock as the push, so two threads cannot both schedule.
    if (!drain_scheduled_) drain_scheduled_ = schedule = true;
  }
  // The source is added after the lock is released. It uses default priority rather than idle
  // priority, so redrawing does not hold the tasks back.
  if (schedule)
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          static_cast<GtkShellImpl*>(self)->drain_queue();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkShellImpl::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The source owns this copy. GLib calls the deleter when the source goes, whether or not it ever
  // fired. A timer task does not pass through the queue, so it has no fixed order towards posted
  // tasks.
  auto* owned = new std::function<void()>(std::move(task));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer p) -> gboolean {
        guarded("timer task", *static_cast<std::function<void()>*>(p));
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// The lock is held just long enough to take one task, so a running task may call post itself. What
// it adds is appended and run by this same loop.
void GtkShellImpl::drain_queue() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) {
        // Cleared under the lock that saw the queue empty. Otherwise a post in between would find
        // the flag still set, schedule nothing, and leave its task lying.
        drain_scheduled_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws is logged and the rest of the queue still runs.
    guarded("main-loop task", task);
  }
}

void GtkShellImpl::emit(const std::string& event, const json& payload) {
  // Event and payload are copied because the task runs after this returns. The windows are looked
  // up when it runs, so one opened in the meantime also gets the event.
  post([this, event, payload] {
    for (auto& w : windows_)
      if (w->widget()) deliver(*w, event, payload);
  });
}

void GtkShellImpl::emit_to(const std::string& label, const std::string& event, const json& payload) {
  post([this, label, event, payload] {
    for (auto& w : windows_)
      if (w->widget() && w->label() == label) deliver(*w, event, payload);
  });
}

void GtkShellImpl::emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) {
  post([this, event, payload_json = std::move(payload_json), taken = std::move(taken)]() mutable {
    // This local share keeps `taken` from running while pages are still being added. When no
    // window listens it is the only share, and `taken` runs as the task ends.
    auto pending = std::make_shared<PacedDelivery>(std::move(taken));
    for (auto& w : windows_)
      if (w->widget() && w->listened_events().contains(event)) deliver_to(*w, event, payload_json, pending);
  });
}

void GtkShellImpl::deliver(GtkWindowImpl& w, const std::string& event, const json& payload) {
  // Windows that never asked for the event are skipped before the payload is turned into text,
  // which spares them that cost.
  if (!w.listened_events().contains(event)) return;
  // The `replace` handler swaps invalid UTF-8 for the replacement character. The default would
  // throw, and GVariant strings must be valid UTF-8.
  deliver_to(w, event, payload.dump(-1, ' ', false, json::error_handler_t::replace), nullptr);
}

Answer GtkShellImpl::run_builtin(GtkWindowImpl& caller, const std::string& name, const json& args) {
  if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return Answer::error("invalid args `event` for command `" + name.substr(7) + "`: missing required key event");
    // The window's set decides which events deliver sends to it. Adding a name twice changes
    // nothing, and unlisten is answered without taking the name out here.
    if (name == "plugin:event|listen") caller.listened_events().insert(args["event"].get<std::string>());
    return Answer::success(nullptr);
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return Answer::error("invalid args `event` for command `" + name.substr(7) + "`: missing required key event");
    // An event sent without a payload arrives with null.
    const json payload = args.value("payload", json(nullptr));
    // Both calls post their work, so the page gets its answer before the event is delivered.
    if (name == "plugin:event|emit")
      emit(args["event"].get<std::string>(), payload);
    else if (!args.contains("target") || !args["target"].is_string())
      return Answer::error("invalid args `target` for command `event|emit_to`: missing required key target");
    else
      emit_to(args["target"].get<std::string>(), args["event"].get<std::string>(), payload);
    return Answer::success(nullptr);
  }
  // Event commands are handled above because they change the shell's own delivery state; the rest
  // is looked up in the query table.
  return run_builtin_query(*this, caller, name, args);
}

void GtkShellImpl::handle_page(WebKitURISchemeRequest* request) const {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A shell without assets gives the same kind of error as a missing file, so one branch answers
  // both.
  auto asset = options_.assets ? options_.assets->lookup(path ? path : "/")
                               : Result<Asset>::failure(std::string("asset not found: ") + (path ? path : "/"));
  if (!asset.ok()) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // WebKit reads the stream after this function has returned, so the bytes move into a heap vector
  // without being copied. The GBytes owns it and deletes it when the last reference goes.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset.value().bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_content_type(response, asset.value().mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The comparison is exact: a page whose type also named a charset would go out without the
  // policy.
  if (asset.value().mime == "text/html")
    soup_message_headers_append(headers, "Content-Security-Policy", options_.csp.c_str());
  // Headers set this way replace the response's own content type, so it goes in again here.
  soup_message_headers_append(headers, "Content-Type", asset.value().mime.c_str());
  // Makes the browser keep to the declared type instead of guessing one from the content.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The page build marks its scripts and style sheets crossorigin; without this the style sheet is dropped.
  const std::string origin = options_.page_scheme + "://localhost";
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  // The response takes over the headers, so they are not released below, unlike the response, the
  // stream and the bytes.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

}  // namespace lv::shell
