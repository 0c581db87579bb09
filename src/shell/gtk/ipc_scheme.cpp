// The command channel: pages POST to ipc://localhost/<name> with their invoke key.
#include <fmt/format.h>

#include <memory>

#include "core/command_body.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace lv::shell {
namespace {

// One page request waiting for its answer; may outlive the page that sent it.
struct PendingRequest {
  // Holds a reference of its own, taken in the constructor and dropped in the destructor, so a
  // late answer still has a request to finish.
  WebKitURISchemeRequest* request;
  // Kept because the answer's headers must name the page's origin, and by then handle_ipc has
  // returned.
  std::string origin;
  explicit PendingRequest(WebKitURISchemeRequest* r, std::string o)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), origin(std::move(o)) {}
  ~PendingRequest() { g_object_unref(request); }
};

// Sends one complete response and drops the local references afterwards; the request itself stays
// the caller's.
void finish(WebKitURISchemeRequest* request, const std::string& origin, unsigned status, const std::string& body,
            const char* content_type = "application/json") {
  // g_bytes_new copies the text, so `body` may go away while WebKit is still reading the stream.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  // Without this the page sees "Load failed" even though the command ran.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  // The page's engine asks for these in a preflight, since the key header is not one a
  // cross-origin request may send freely.
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type, X-LV-Invoke-Key");
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  // The response takes over the headers, which is why they are not released with the other objects
  // below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The status mirrors answer.ok, and the body is the value as compact JSON in both cases. Bytes
// that are not valid UTF-8 are replaced, because a strict dump would throw on them.
void finish_answer(WebKitURISchemeRequest* request, const std::string& origin, const Answer& answer) {
  finish(request, origin, answer.ok ? 200 : 400, answer.value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The whole body, or nothing once it grows past `limit` bytes.
std::optional<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request, std::size_t limit) {
  std::vector<std::uint8_t> out;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body reads as an empty one, which is a different result from the nullopt
  // of an oversized one.
  if (!body) return out;
  std::uint8_t chunk[65536];
  bool over = false;
  for (;;) {
    gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    // Tested before the chunk is appended, so `out` never grows past the limit. With a limit of
    // 100000, chunks of 65536 and 34464 bytes add up to exactly 100000 and pass; one byte more
    // gives 100001 and stops the loop.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      over = true;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  g_object_unref(body);
  if (over) return std::nullopt;
  return out;
}

// A command body's fault is answered as its text: an exception must not unwind into WebKit.
template <class F>
Answer answer_or_fault(const std::string& name, F body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return Answer::error(fmt::format("{}: {}", name, e.what()));
  }
}

// A missing header, or no header block, reads as empty text, so callers can compare the result
// directly.
std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* v = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return v ? v : "";
}

}  // namespace

// Takes a request through origin, preflight, window and key, then the body, and last to a built-in
// or the command handler. Each early return finishes the request first, since the page would
// otherwise keep waiting for its reply.
void GtkShellImpl::handle_ipc(WebKitURISchemeRequest* request) {
  const std::string page_origin = options_.page_scheme + "://localhost";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string origin = header(headers, "Origin");
  const std::string method =
      webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "";

  // Checked before anything runs: only our own pages, in our own windows, with their key.
  if (origin != page_origin) {
    // Names our own page origin instead of the sender's, so the engine does not let the foreign
    // page read the reply.
    finish(request, page_origin, 403, json("request refused: foreign origin").dump());
    return;
  }
  // A preflight carries no invoke key, so it has to be answered before the key is checked. It runs
  // no command.
  if (method == "OPTIONS") {
    finish(request, origin, 204, "", "text/plain");
    return;
  }
  GtkWindowImpl* caller = window_for_view(webkit_uri_scheme_request_get_web_view(request));
  if (!caller || method != "POST" || header(headers, "X-LV-Invoke-Key") != caller->invoke_key()) {
    finish(request, origin, 403, json("request refused: unknown caller").dump());
    return;
  }

  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // Turns "/plugin%3Aapp" into "/plugin:app", and the slash goes below. Text that cannot be
  // unescaped gives null and thus an empty name.
  gchar* unescaped = g_uri_unescape_string(raw_path ? raw_path : "/", nullptr);
  std::string name = unescaped ? unescaped : "";
  g_free(unescaped);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);

  // Byte bodies (keypad sends, images) have no size limit of their own here; JSON bodies do.
  const bool bytes = header(headers, "Content-Type").rfind("application/octet-stream", 0) == 0;
  // SIZE_MAX can never be exceeded, so it switches the limit off for bytes. JSON is stopped while
  // it is being read, before any parsing.
  auto raw = read_body(request, bytes ? SIZE_MAX : kMaxJsonBodyBytes);
  if (!raw) {
    finish_answer(request, origin, Answer::error(oversized_body_error(name)));
    return;
  }
  RequestBody body;
  if (bytes) {
    body = std::move(*raw);
  } else {
    CommandBody parsed = parse_command_body(name, *raw);
    if (!parsed.value) {
      finish_answer(request, origin, Answer::error(parsed.error));
      return;
    }
    body = std::move(*parsed.value);
  }

  if (name.rfind("plugin:", 0) == 0) {
    // Permission goes by window label: a window without an entry may run no plugin command, and
    // the others only those listed.
    auto it = options_.acl.find(caller->label());
    if (it == options_.acl.end() || !it->second.contains(name)) {
      finish_answer(request, origin, Answer::error(fmt::format("Command {} not allowed by ACL", name)));
      return;
    }
    // Built-ins take JSON arguments, so a byte body reaches them as an empty object.
    const json args = std::holds_alternative<json>(body) ? std::get<json>(body) : json::object();
    finish_answer(request, origin, answer_or_fault(name, [&] { return run_builtin(*caller, name, args); }));
    return;
  }

  // Shared, because the responder, its copies and a task it posts may each need the request until
  // the answer is sent.
  auto pending = std::make_shared<PendingRequest>(request, origin);
  // Requests are finished on the main thread only. An answer from another thread is posted there,
  // and the task's copy of `pending` keeps the request alive until it runs.
  Responder respond = [this, pending](Answer answer) {
    if (on_main_thread()) {
      finish_answer(pending->request, pending->origin, answer);
      return;
    }
    post([pending, answer = std::move(answer)] { finish_answer(pending->request, pending->origin, answer); });
  };
  bool handled = false;
  try {
    // False when no handler is set or the handler declines the name; the line after the try then
    // answers. A handler that returns true takes on the duty to call `respond`, now or later.
    handled = command_handler_ && command_handler_(name, caller->label(), std::move(body), respond);
  } catch (const std::exception& e) {
    respond(Answer::error(fmt::format("{}: {}", name, e.what())));
    return;
  }
  if (!handled) respond(Answer::error(fmt::format("Command {} not found", name)));
}

}  // namespace lv::shell
