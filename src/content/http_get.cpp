/*
 * Runs a single blocking https GET through libcurl and lets its body through only after the answer
 * has passed the checks. The entry points turn a key, a path or a full URL into a call of
 * get_fixed_url, which gathers the pieces delivered by stream_get into one buffer. stream_get sets
 * up an easy handle and performs it; libcurl then calls the header, body and progress callbacks on
 * the same thread, and they share one Transfer without a lock. The header or body callback stops
 * the transfer by storing a refusal and returning 0, and stream_get reports that refusal ahead of
 * libcurl's own error code.
 */
#include "content/http_get.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "content/http_stream.h"
#include "content/object_key.h"

namespace lv::content {
namespace {

// Concurrent first callers wait here until the one global initialisation has run, so no easy
// handle is created before it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  void operator()(char* p) const { curl_free(p); }
};

// Lives on the stack of stream_get and borrows everything it points to. `received` never exceeds
// `limit`, and once `answer_checked` is true check_answer is not run again, so the caller's
// on_answer runs at most once.
struct Transfer {
  CURL* curl = nullptr;
  const StoreSource* store = nullptr;
  std::uint64_t limit = 0;
  const StreamHandlers* handlers = nullptr;
  std::uint64_t received = 0;
  std::optional<StreamFailure> refusal;  // our own check, or the caller's, that ended the transfer
  bool answer_checked = false;
};

// A part that is missing or unreadable gives nullopt, which compares unequal to any string, so the
// origin comparison fails without a separate test.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlText> owned(text);
  return std::string(text);
}

bool on_store_origin(CURL* curl, const std::string& host) {
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) return false;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, effective, 0) != CURLUE_OK) return false;
  return url_part(url.get(), CURLUPART_SCHEME) == "https" && url_part(url.get(), CURLUPART_HOST) == host;
}

// Status, then origin, then the declared size, then the caller's own step: run once the final answer's
// headers are complete, before any of its body is taken.
std::optional<StreamFailure> check_answer(Transfer& t) {
  long status = 0;
  // The status is judged first, so an error page with a large declared length is reported as a
  // Status failure. Redirects are not followed, so a 302 ends here too.
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return StreamFailure{StreamFailure::Status, status, fmt::format("HTTP {}", status)};
  if (!on_store_origin(t.curl, t.store->host))
    return StreamFailure{StreamFailure::Origin, status, "unexpected download origin"};
  // libcurl reports -1 when no length was declared. `length` then stays empty and the limit is
  // enforced only by the running count in on_body. A declared length equal to the limit passes.
  curl_off_t declared = -1;
  std::optional<std::uint64_t> length;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0)
    length = static_cast<std::uint64_t>(declared);
  if (length && *length > t.limit) return StreamFailure{StreamFailure::TooLarge, status, kTooLarge};
  if (t.handlers->on_answer)
    if (auto taken = t.handlers->on_answer(length); !taken.ok())
      return StreamFailure{StreamFailure::Caller, status, taken.error()};
  return std::nullopt;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // Only the blank line that ends a header block matters; trailers after the body change nothing.
  if ((line != "\r\n" && line != "\n") || t.answer_checked) return length;
  long status = 0;
  // The status tells an interim block from the final one: after a 100 the function waits for the
  // next blank line, after a 200 it runs the checks.
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // an interim answer; the final one follows
  // The assignment stores the result and tests whether it holds a failure. Returning 0 for a line
  // that is not empty makes libcurl abort the transfer.
  if ((t.refusal = check_answer(t))) return 0;
  t.answer_checked = true;
  return length;
}

// Counts a piece before handing it on. The test subtracts from the limit instead of adding to the
// count, so it cannot overflow, and `received <= limit` keeps the subtraction from wrapping. With
// a limit of 10 and 8 bytes received, a piece of 2 passes and a piece of 3 is refused.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Covers a body that arrives before on_header has accepted an answer, so on_piece never sees
  // bytes of an unchecked one.
  if (!t.answer_checked) {
    if ((t.refusal = check_answer(t))) return 0;
    t.answer_checked = true;
  }
  // Stop at the first byte past the limit instead of taking an unbounded body.
  if (length > t.limit - t.received) {
    // The piece that crosses the limit is dropped whole; the handler gets no part of it.
    t.refusal = StreamFailure{StreamFailure::TooLarge, 0, kTooLarge};
    return 0;
  }
  t.received += length;
  if (auto taken = t.handlers->on_piece({reinterpret_cast<const std::uint8_t*>(data), length}); !taken.ok()) {
    t.refusal = StreamFailure{StreamFailure::Caller, 0, taken.error()};
    return 0;
  }
  return length;
}

int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  // Ticks are held back until the answer is accepted, so on_tick never runs before on_answer. A
  // nonzero return value would abort the transfer.
  if (t.answer_checked && t.handlers->on_tick) t.handlers->on_tick();
  return 0;
}

// The proxy as libcurl takes it: an http:// URL (a bare "host:port" means http). Any other kind
// would not carry the store's own TLS session end to end.
Result<std::string> tunnel_proxy_url(const std::string& proxy) {
  const auto scheme_end = proxy.find("://");
  if (scheme_end == std::string::npos) return Result<std::string>::success("http://" + proxy);
  std::string scheme = proxy.substr(0, scheme_end);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http") return Result<std::string>::failure(kUnsupportedProxy);
  return Result<std::string>::success(proxy);
}

// Applies options until one is refused; the refusal's text is the client's build error.
class Options {
 public:
  explicit Options(CURL* curl) : curl_(curl) {}
  template <class V>
  Options& set(CURLoption option, V value) {
    // After the first refusal later calls do nothing, so the result keeps the code of the option
    // that failed and the chain needs one check at its end.
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(curl_, option, value);
    return *this;
  }
  CURLcode result() const { return result_; }

 private:
  CURL* curl_;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

// `handlers.on_piece` must be set, since on_body calls it without a test; on_answer and on_tick
// may be empty. The store and the handlers are used by reference until the call returns.
Result<void, StreamFailure> stream_get(const std::string& url, std::uint64_t limit, const StoreSource& store,
                                       const StreamHandlers& handlers) {
  using R = Result<void, StreamFailure>;
  auto setup_failure = [](CURLcode code) { return R::failure({StreamFailure::Setup, 0, curl_easy_strerror(code)}); };
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return setup_failure(CURLE_FAILED_INIT);

  std::unique_ptr<curl_slist, ListDeleter> connect_to;
  for (const auto& entry : store.connect_to) {
    // curl_slist_append returns null on failure and leaves the old list intact. The list is
    // therefore released for the call and taken back either way, so it is freed exactly once.
    curl_slist* head = connect_to.release();
    curl_slist* grown = curl_slist_append(head, entry.c_str());
    connect_to.reset(grown ? grown : head);
    if (!grown) return setup_failure(CURLE_OUT_OF_MEMORY);
  }

  Transfer t;
  t.curl = curl.get();
  t.store = &store;
  t.limit = limit;
  t.handlers = &handlers;
  char error_text[CURL_ERROR_SIZE] = {};
  // With NOCOPY libcurl reads the roots straight from the store source, so that buffer must stay
  // unchanged until the transfer ends.
  curl_blob roots{const_cast<char*>(store.ca_roots.data()), store.ca_roots.size(), CURL_BLOB_NOCOPY};

  Options options(curl.get());
  options.set(CURLOPT_URL, url.c_str())
      .set(CURLOPT_ERRORBUFFER, error_text)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(store.connect_timeout.count()))
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(store.total_timeout.count()))
      // Nothing from the environment: no certificate files, only the roots given here, and only the
      // store source's proxy.
      .set(CURLOPT_CAINFO, static_cast<const char*>(nullptr))
      .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))
      .set(CURLOPT_CAINFO_BLOB, &roots)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))
      .set(CURLOPT_HEADERFUNCTION, on_header)
      .set(CURLOPT_HEADERDATA, &t)
      .set(CURLOPT_WRITEFUNCTION, on_body)
      .set(CURLOPT_WRITEDATA, &t);
  // libcurl keeps only the pointer to this list, unlike string options, which it copies. The list
  // must therefore outlive curl_easy_perform, while the proxy text below may go out of scope
  // before it.
  if (connect_to) options.set(CURLOPT_CONNECT_TO, connect_to.get());
  if (handlers.on_tick)
    options.set(CURLOPT_NOPROGRESS, 0L).set(CURLOPT_XFERINFOFUNCTION, on_transfer_info).set(CURLOPT_XFERINFODATA, &t);
  if (store.proxy) {
    auto proxy = tunnel_proxy_url(*store.proxy);
    if (!proxy.ok()) return R::failure({StreamFailure::Setup, 0, proxy.error()});
    // The TLS session runs through the tunnel to the store itself, checked against the roots above.
    options.set(CURLOPT_PROXY, proxy.value().c_str())
        .set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP))
        .set(CURLOPT_HTTPPROXYTUNNEL, 1L)
        // The proxy's own answer to CONNECT is not the store's: the answer checks never see it.
        .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
        .set(CURLOPT_NOPROXY, "");
  } else {
    options.set(CURLOPT_PROXY, "").set(CURLOPT_NOPROXY, "*");
  }
  if (options.result() != CURLE_OK) return setup_failure(options.result());

  const CURLcode sent = curl_easy_perform(curl.get());
  // Must come before the test of `sent`: a callback that returned 0 shows up there only as a
  // general write error, which would hide the real reason.
  if (t.refusal) return R::failure(*t.refusal);
  // The accepted answer divides the two kinds: a time-out while waiting for headers is Connect,
  // the same time-out in the middle of the body is Read.
  if (sent != CURLE_OK)
    return R::failure({t.answer_checked ? StreamFailure::Read : StreamFailure::Connect, 0,
                       error_text[0] ? error_text : curl_easy_strerror(sent)});
  // An answer without a body never reaches on_body; its headers were checked in on_header.
  if (!t.answer_checked) {
    if (auto refusal = check_answer(t)) return R::failure(*refusal);
  }
  return R::success();
}

Result<Bytes> get_fixed_url(const std::string& url, std::size_t limit, const StoreSource& store) {
  Bytes body;
  StreamHandlers handlers;
  // The buffer grows with what arrives, and stream_get caps it at `limit`. If the transfer fails
  // later, the partial body is discarded with this frame.
  handlers.on_piece = [&body](std::span<const std::uint8_t> piece) {
    body.insert(body.end(), piece.begin(), piece.end());
    return Result<void>::success();
  };
  auto streamed = stream_get(url, limit, store, handlers);
  if (streamed.ok()) return Result<Bytes>::success(std::move(body));
  const StreamFailure& f = streamed.error();
  // Only these two kinds carry libcurl's bare text and need the prefix; the others are passed on
  // as they are.
  const bool transfer = f.kind == StreamFailure::Connect || f.kind == StreamFailure::Read;
  return Result<Bytes>::failure(transfer ? fmt::format("download failed: {}", f.text) : f.text);
}

Result<Bytes> get_host_path(std::string_view path, std::size_t limit, const StoreSource& source) {
  // The path is joined directly to the host, so without the leading slash its first characters
  // would become part of the host name. Unlike a key in oss_url, the path is not percent-encoded.
  if (!path.starts_with('/')) return Result<Bytes>::failure("unexpected download origin");
  return get_fixed_url(fmt::format("https://{}{}", source.host, path), limit, source);
}

Result<Bytes> http_get_fixed_blocking(std::string_view key, std::size_t limit, const StoreSource& store) {
  auto url = oss_url(key, store.host);
  if (!url.ok()) return failure_of<Bytes>(url);
  return get_fixed_url(url.value(), limit, store);
}

// Key and store are taken by value because the coroutine can suspend and outlive the caller's
// arguments. `runtime` is a reference and must outlive the wait.
asio::awaitable<Result<Bytes>> http_get_fixed(Runtime& runtime, std::string key, std::size_t limit, StoreSource store) {
  auto get = [key = std::move(key), limit, store = std::move(store)] {
    return http_get_fixed_blocking(key, limit, store);
  };
  co_return co_await runtime.run_blocking(get);
}

}  // namespace lv::content
