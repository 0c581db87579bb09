// The floors the benchmarks compare with: a bare GTK 3 window with one WebKitGTK view loading a small page
// from a custom scheme, nothing else. Plainly it prints "loaded" once the page has loaded (the idle-memory
// floor). With --page-dir DIR it serves the files of DIR instead (the application's built pages, without
// the application around them). With --steps it prints "window bare <µs>" when its window is made and
// "loaded bare <µs>" once the page has loaded, on the monotonic clock (the start-up floor). With
// --round-trips its page posts script messages with a reply, answered at once, one after another, and it
// prints their mean in ms and exits (the floor of one command's round trip).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body><p>A small page.</p><script>document.title = 'bare page';</script></body></html>";

constexpr char kRoundTripPage[] =
    R"(<!doctype html><html><head><meta charset=utf-8></head><body><p>A small page.</p><script>
const channel = window.webkit.messageHandlers.lv;
const message = { key: "k", name: "floating_transparency_supported", body: "{}" };
(async () => {
  for (let i = 0; i < 100; i++) JSON.parse(await channel.postMessage(message));
  const count = 2000;
  const started = performance.now();
  for (let i = 0; i < count; i++) JSON.parse(await channel.postMessage(message));
  await channel.postMessage({ meanMs: (performance.now() - started) / count });
})();
</script></body></html>)";

void serve_page(WebKitURISchemeRequest* request, gpointer page) {
  const char* text = static_cast<const char*>(page);
  GInputStream* body = g_memory_input_stream_new_from_data(text, std::strlen(text), nullptr);
  webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(std::strlen(text)), "text/html");
  g_object_unref(body);
}

const char* mime_of(std::string_view path) {
  constexpr std::pair<std::string_view, const char*> kTypes[] = {{".html", "text/html"},    {".js", "text/javascript"},
                                                                 {".css", "text/css"},      {".woff2", "font/woff2"},
                                                                 {".svg", "image/svg+xml"}, {".png", "image/png"}};
  for (const auto& [ending, mime] : kTypes)
    if (path.ends_with(ending)) return mime;
  return "application/octet-stream";
}

void serve_folder(WebKitURISchemeRequest* request, gpointer folder) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* file = g_build_filename(static_cast<const char*>(folder), path.data(), nullptr);
  gchar* text = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file, &text, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  g_free(file);
  GInputStream* body = g_memory_input_stream_new_from_data(text, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, mime_of(path));
  // The built pages mark their scripts crossorigin.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime_of(path));
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "bench://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

bool print_steps = false;

void print_step(const char* step) {
  if (print_steps) std::fprintf(stderr, "%s bare %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  print_step("loaded");
  std::puts("loaded");
  std::fflush(stdout);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* mean = jsc_value_object_get_property(message, "meanMs");
  if (jsc_value_is_number(mean)) {
    std::printf("%.4f\n", jsc_value_to_double(mean));
    std::fflush(stdout);
    gtk_main_quit();
  }
  g_object_unref(mean);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "[true,false]");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

GtkWidget* round_trip_view(WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::lv", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lv", nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool round_trips = false;
  const char* page_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--round-trips") round_trips = true;
    if (option == "--steps") print_steps = true;
    if (option == "--page-dir" && i + 1 < argc) page_dir = argv[++i];
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  if (page_dir) {
    webkit_web_context_register_uri_scheme(context, "bench", serve_folder, const_cast<char*>(page_dir), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  } else {
    webkit_web_context_register_uri_scheme(context, "bench", serve_page,
                                           const_cast<char*>(round_trips ? kRoundTripPage : kPage), nullptr);
  }
  print_step("window");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);  // the main window's own size
  GtkWidget* view = round_trips ? round_trip_view(context) : webkit_web_view_new_with_context(context);
  if (!round_trips) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           page_dir ? "bench://localhost/index.html" : "bench://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
