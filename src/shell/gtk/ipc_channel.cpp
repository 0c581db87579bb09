// The command channel: a page posts {key, name, body or bytes} to its own window's "lv" script
// message handler and gets back the JSON text [true, value] or [false, error].
#include <fmt/format.h>

#include <memory>

#include "core/command_body.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace lv::shell {
namespace {

// One command waiting for its answer; may outlive the page that sent it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void answer(const Answer& answer) const {
    std::string text = answer.ok ? "[true," : "[false,";
    text += answer.value.dump(-1, ' ', false, json::error_handler_t::replace);
    text += ']';
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// A command's body as posted: JSON text in `body` (none reads as {}) with byte arguments as Base64 texts
// in `byteFields`, or a whole byte body as Base64 text in `bytes`, since script messages carry typed
// arrays only as plain objects of numbered fields.
struct PostedBody {
  bool bytes = false;
  std::vector<std::uint8_t> raw;
  std::string base64;
  std::vector<ByteField> byte_fields;
  bool readable = true;
};

// A field's text; nothing when it is absent. `readable` turns false when it is there but not text.
std::optional<std::string> text_field(JSCValue* message, const char* name, bool& readable) {
  JSCValue* v = jsc_value_object_get_property(message, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) {
    GBytes* text = jsc_value_to_string_as_bytes(v);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
    out.emplace(data, size);
    g_bytes_unref(text);
  } else if (!jsc_value_is_undefined(v)) {
    readable = false;
  }
  g_object_unref(v);
  return out;
}

std::string text_or_empty(JSCValue* message, const char* name) {
  bool readable = true;
  return text_field(message, name, readable).value_or("");
}

// The text fields of the object in `name`; nothing when it is absent. `readable` turns false when it is
// there but not an object of texts.
std::vector<ByteField> byte_fields(JSCValue* message, const char* name, bool& readable) {
  std::vector<ByteField> out;
  JSCValue* fields = jsc_value_object_get_property(message, name);
  if (jsc_value_is_undefined(fields)) {
    g_object_unref(fields);
    return out;
  }
  gchar** keys = nullptr;
  if (jsc_value_is_object(fields))
    keys = jsc_value_object_enumerate_properties(fields);
  else
    readable = false;
  for (gchar** key = keys; readable && key && *key; ++key) {
    auto text = text_field(fields, *key, readable);
    if (!text) readable = false;
    if (readable) out.push_back({*key, std::move(*text)});
  }
  g_strfreev(keys);
  g_object_unref(fields);
  return out;
}

PostedBody read_body(JSCValue* message) {
  PostedBody out;
  auto text = text_field(message, "body", out.readable);
  auto base64 = text_field(message, "bytes", out.readable);
  out.byte_fields = byte_fields(message, "byteFields", out.readable);
  if (!out.readable || (base64 && (text || !out.byte_fields.empty()))) {
    out.readable = false;
  } else if (base64) {
    out.bytes = true;
    out.base64 = std::move(*base64);
  } else if (text) {
    out.raw.assign(text->begin(), text->end());
  }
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

bool shows_page_of(WebKitWebView* view, const std::string& page_origin) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::string_view(uri).starts_with(page_origin + "/");
}

}  // namespace

void GtkShellImpl::handle_invoke(WebKitUserContentManager* manager, JSCValue* message,
                                 WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  // Checked before anything runs: only our own pages, in our own windows, with their key.
  GtkWindowImpl* caller = window_for_content_manager(manager);
  if (!caller || !shows_page_of(caller->view(), options_.page_scheme + "://localhost")) {
    pending->answer(Answer::error("request refused: foreign origin"));
    return;
  }
  if (!jsc_value_is_object(message) || text_or_empty(message, "key") != caller->invoke_key()) {
    pending->answer(Answer::error("request refused: unknown caller"));
    return;
  }
  const std::string name = text_or_empty(message, "name");
  PostedBody posted = read_body(message);
  if (!posted.readable) {
    pending->answer(Answer::error(
        fmt::format("invalid args for command `{}`: the body is neither JSON text nor Base64 bytes", name)));
    return;
  }

  // JSON text and bytes each have their own limit: an image's bytes never count against the JSON text.
  RequestBody body;
  if (posted.bytes) {
    ByteBody decoded = decode_byte_body(name, posted.base64);
    if (!decoded.bytes) {
      pending->answer(Answer::error(decoded.error));
      return;
    }
    body = std::move(*decoded.bytes);
  } else {
    CommandBody parsed = parse_command_body(name, posted.raw);
    if (parsed.value) parsed = add_byte_fields(name, std::move(*parsed.value), posted.byte_fields);
    if (!parsed.value) {
      pending->answer(Answer::error(parsed.error));
      return;
    }
    body = std::move(*parsed.value);
  }

  if (name.starts_with("plugin:")) {
    auto it = options_.acl.find(caller->label());
    if (it == options_.acl.end() || !it->second.contains(name)) {
      pending->answer(Answer::error(fmt::format("Command {} not allowed by ACL", name)));
      return;
    }
    const json args = std::holds_alternative<json>(body) ? std::get<json>(body) : json::object();
    pending->answer(answer_or_fault(name, [&] { return run_builtin(*caller, name, args); }));
    return;
  }

  Responder respond = [this, pending](Answer answer) {
    if (on_main_thread()) {
      pending->answer(answer);
      return;
    }
    post([pending, answer = std::move(answer)] { pending->answer(answer); });
  };
  bool handled = false;
  try {
    handled = command_handler_ && command_handler_(name, caller->label(), std::move(body), respond);
  } catch (const std::exception& e) {
    respond(Answer::error(fmt::format("{}: {}", name, e.what())));
    return;
  }
  if (!handled) respond(Answer::error(fmt::format("Command {} not found", name)));
}

}  // namespace lv::shell
