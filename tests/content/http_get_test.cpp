// The guarded GET against real HTTPS stores on 127.0.0.1.
#include "content/http_get.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/ca_roots.h"
#include "content/support/loopback_store.h"
#include "core/runtime.h"

namespace lv::content {
namespace {

using lv::test::ConnectProxy;
using lv::test::LoopbackStore;
using lv::test::TestPki;

// The routes below are built from this cap, so a body of 1024 bytes must pass and one of 1025 must
// fail, with or without a declared length.
constexpr std::size_t kLimit = 1024;
const std::string kMirrorHost = "mirror.lumivorne.test";

// The stores and both PKIs are built once and shared by the tests of this suite, so a request
// logged in one test can still be seen in a later one. Tests that expect an empty log therefore
// rely on no other test reaching that store. Each test changes its own StoreSource copy, not the
// shared servers.
class HttpGetFixed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new lv::test::fs::path(lv::test::make_temp_dir("http-get"));
    pki_ = new TestPki(*dir_ / "pki");
    rogue_ = new TestPki(*dir_ / "rogue", "rogue");
    ca_ = new std::string(pki_->ca_pem());

    // The mirror's certificate comes from the trusted PKI under the mirror's own name. A followed
    // redirect would thus succeed and show in the mirror's log, instead of failing at TLS and
    // looking like a refusal.
    const auto [mirror_cert, mirror_key] = pki_->issue(kMirrorHost);
    mirror_ = new LoopbackStore(*dir_ / "mirror", {mirror_cert, mirror_key, ""});
    mirror_->put("x", "followed");

    const std::string body1024(kLimit, 'a'), body1025(kLimit + 1, 'b');
    // Paths are written as they appear in the request, so key "a b.uf2" is served by "/a%20b.uf2".
    // Where "declare" is "none" the cap can only be noticed while reading. The 404 route declares
    // 5000 bytes, above the cap, yet its case expects "HTTP 404": the status must be judged before
    // the size.
    nlohmann::json routes = {
        {"/len/ok.bin", {{"body", "hello"}}},
        {"/nolen/ok.bin", {{"body", "hello"}, {"declare", "none"}}},
        {"/limit/exact.bin", {{"body", body1024}}},
        {"/limit/exact-nolen.bin", {{"body", body1024}, {"declare", "none"}}},
        // The body would only come after the time-out: a size error proves it was never awaited.
        {"/over/declared.bin", {{"body", body1025}, {"stall", 10}}},
        {"/over/undeclared.bin", {{"body", body1025}, {"declare", "none"}}},
        {"/moved.json", {{"status", 301}, {"headers", {{"Location", "https://" + kMirrorHost + "/x"}}}}},
        {"/gone-but-large.json", {{"status", 404}, {"body", "x"}, {"declare", 5000}, {"stall", 10}}},
        {"/empty.json", {{"status", 204}, {"declare", "none"}}},
        {"/error.json", {{"status", 503}, {"body", "busy"}}},
        {"/slow.bin", {{"body", "abcdefghijklmnopqrst"}, {"trickle", 0.4}}},
        {"/a%20b.uf2", {{"body", "blank"}}},
    };
    const auto [cert, key] = pki_->issue(lv::test::kStoreHost);
    store_ = new LoopbackStore(*dir_ / "store", {cert, key, routes.dump()});

    // Each refused store differs from the good one in a single respect. This certificate carries
    // the right host name but the wrong issuer; the next one has the right issuer but another
    // name.
    const auto [rogue_cert, rogue_key] = rogue_->issue(lv::test::kStoreHost);
    untrusted_ = new LoopbackStore(*dir_ / "untrusted", {rogue_cert, rogue_key, ""});
    const auto [other_cert, other_key] = pki_->issue("other.lumivorne.test");
    wrong_name_ = new LoopbackStore(*dir_ / "wrong-name", {other_cert, other_key, ""});
    // With an empty certificate and key the store speaks plain HTTP. It also stands in as the
    // proxy in the environment test.
    plain_ = new LoopbackStore(*dir_ / "plain", {"", "", routes.dump()});
    // The object exists on these stores too, so a failed fetch there cannot be explained by a 404.
    for (LoopbackStore* s : {untrusted_, wrong_name_, plain_}) s->put("len/ok.bin", "hello");
  }

  // Stores go first, while the folders they were given still exist. The path object is deleted
  // last because remove_all still reads it.
  static void TearDownTestSuite() {
    for (LoopbackStore* s : {store_, mirror_, untrusted_, wrong_name_, plain_}) delete s;
    delete pki_;
    delete rogue_;
    delete ca_;
    lv::test::fs::remove_all(*dir_);
    delete dir_;
  }

  // Returns a fresh source on each call, so a test may alter it freely. The added entry has the
  // form host:port:address:port and sends the mirror's port 443 to its loopback port; without it a
  // followed redirect would fail on name lookup and prove nothing.
  static StoreSource source() {
    StoreSource s = store_->source(*ca_);
    s.connect_to.push_back(kMirrorHost + ":443:127.0.0.1:" + std::to_string(mirror_->port()));
    // Three seconds end the trickled body early in the slow case, and lie well below the stall of
    // 10 on the oversized routes.
    s.total_timeout = std::chrono::milliseconds(3000);
    return s;
  }

  static inline lv::test::fs::path* dir_ = nullptr;
  static inline TestPki* pki_ = nullptr;
  static inline TestPki* rogue_ = nullptr;
  static inline std::string* ca_ = nullptr;
  static inline LoopbackStore *store_ = nullptr, *mirror_ = nullptr, *untrusted_ = nullptr, *wrong_name_ = nullptr,
                              *plain_ = nullptr;
};

// A null `error` marks a case that must succeed. A null `body` on such a case means that only the
// size is compared, which suits the 1024-byte bodies.
struct FetchCase {
  const char* key;
  const char* body;       // expected body, when the call succeeds
  std::size_t body_size;  // expected size, when the call succeeds
  const char* error;      // expected error text, or its start when `prefix`
  // Needed for the time-out, whose text goes on with elapsed time and byte counts that differ from
  // run to run.
  bool prefix = false;
};

TEST_F(HttpGetFixed, AnswersFromTheStore) {
  // "missing.json" has no route and gets the store's 404, while "a//b" fails the key check and so
  // yields the key error rather than an HTTP one.
  const FetchCase cases[] = {
      {"len/ok.bin", "hello", 5, nullptr},
      {"nolen/ok.bin", "hello", 5, nullptr},
      {"limit/exact.bin", nullptr, kLimit, nullptr},
      {"limit/exact-nolen.bin", nullptr, kLimit, nullptr},
      {"a b.uf2", "blank", 5, nullptr},
      {"empty.json", "", 0, nullptr},
      {"over/declared.bin", nullptr, 0, "download is larger than the allowed limit"},
      {"over/undeclared.bin", nullptr, 0, "download is larger than the allowed limit"},
      {"moved.json", nullptr, 0, "HTTP 301"},
      {"missing.json", nullptr, 0, "HTTP 404"},
      {"gone-but-large.json", nullptr, 0, "HTTP 404"},
      {"error.json", nullptr, 0, "HTTP 503"},
      {"slow.bin", nullptr, 0, "download failed: Operation timed out", true},
      {"a//b", nullptr, 0, "Invalid OSS object key"},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.key);
    // The same cap applies to each case, so "limit/exact.bin" sits right on it and the two "over"
    // keys one byte above.
    auto result = http_get_fixed_blocking(c.key, kLimit, source());
    if (!c.error) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result.value().size(), c.body_size);
      if (c.body) {
        EXPECT_EQ(std::string(result.value().begin(), result.value().end()), c.body);
      }
    } else {
      ASSERT_FALSE(result.ok());
      if (c.prefix) {
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
      } else {
        EXPECT_EQ(result.error(), c.error);
      }
    }
  }
  // The redirect was answered, never followed.
  EXPECT_TRUE(mirror_->requests().empty());
  // Asked directly, the mirror does answer with the 8 bytes of "followed", so the empty log above
  // means the redirect was not taken, not that the mirror was unreachable. This fetch must stay
  // after that check, since it reaches the mirror itself.
  EXPECT_EQ(http_get_fixed_blocking("x", kLimit, mirror_->source(*ca_, kMirrorHost)).value().size(), 8u);
}

TEST_F(HttpGetFixed, RefusesStoresThatAreNotTheTrustedHost) {
  struct Refusal {
    const char* name;
    LoopbackStore* store;
    // Text the error must contain. An empty string is found at position 0 of any text, so the
    // plain HTTP case accepts whatever wording the TLS failure has.
    const char* contains;
  };
  const Refusal refusals[] = {
      {"plain http", plain_, ""},
      {"untrusted certificate", untrusted_, "certificate"},
      {"wrong host name", wrong_name_, "host name"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // Each store is addressed by its own source but with the good CA, so the certificate or
    // protocol alone decides the outcome.
    auto result = http_get_fixed_blocking("len/ok.bin", kLimit, r.store->source(*ca_));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("download failed: ")) << result.error();
    EXPECT_NE(result.error().find(r.contains), std::string::npos) << result.error();
    // The connection has to fail during the TLS handshake, before the path or headers are sent; an
    // error raised after the request would leave an entry here.
    EXPECT_TRUE(r.store->requests().empty()) << "a request reached the " << r.name << " store";
  }
}

TEST_F(HttpGetFixed, OnlyHttpsUrlsOnTheStoreHostAreFetched) {
  StoreSource s = plain_->source(*ca_);
  // Port 80 is mapped to the plain store as well, so an http URL would really arrive if the scheme
  // were allowed. The empty log then shows that the scheme stopped it.
  s.connect_to.push_back(lv::test::kStoreHost + ":80:127.0.0.1:" + std::to_string(plain_->port()));
  auto plain = get_fixed_url("http://" + lv::test::kStoreHost + "/len/ok.bin", kLimit, s);
  ASSERT_FALSE(plain.ok());
  EXPECT_TRUE(plain.error().starts_with("download failed: ")) << plain.error();
  EXPECT_TRUE(plain_->requests().empty());

  // A trusted host that is not the store host is answered but refused by the origin check.
  StoreSource elsewhere = source();
  // The mirror stays mapped and its certificate stays valid, so the transfer itself works. Only
  // the comparison of the URL's host with this changed host can fail.
  elsewhere.host = "content.lumivorne.test";
  auto foreign = get_fixed_url("https://" + kMirrorHost + "/x", kLimit, elsewhere);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "unexpected download origin");
}

TEST_F(HttpGetFixed, TakesNothingFromTheEnvironment) {
  // Roots and proxies named by the environment must change nothing here: the store source decides.
  const std::string rogue_ca = (*dir_ / "rogue" / "rogue.pem").string();
  // The plain store plays the proxy, so use of any proxy variable would leave a trace in its log.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(plain_->port());
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) setenv(name, rogue_ca.c_str(), 1);
  setenv("SSL_CERT_DIR", (*dir_ / "rogue").c_str(), 1);
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) setenv(name, proxy.c_str(), 1);

  // The first fetch would break if the environment replaced the given roots or added a proxy; the
  // second would succeed if the rogue root were accepted. Both results are kept and checked after
  // the variables are removed, because a failing ASSERT returns at once and would leave them set
  // for later tests.
  auto via_store = http_get_fixed_blocking("len/ok.bin", kLimit, source());
  auto untrusted = http_get_fixed_blocking("len/ok.bin", kLimit, untrusted_->source(*ca_));

  for (const char* name :
       {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  ASSERT_TRUE(via_store.ok()) << via_store.error();
  EXPECT_FALSE(untrusted.ok());
  EXPECT_TRUE(plain_->requests().empty()) << "the proxy was used";
}

TEST_F(HttpGetFixed, TheProductTrustsOnlyItsCompiledInPublicRoots) {
  const StoreSource product = production_store("content.lumivorne.example");
  EXPECT_EQ(product.host, "content.lumivorne.example");
  EXPECT_TRUE(product.connect_to.empty());
  EXPECT_EQ(product.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(product.total_timeout, std::chrono::seconds(30));
  // Counting line breaks is a rough check that a whole bundle of PEM certificates is built in, not
  // an empty or token text.
  EXPECT_GT(std::count_if(product.ca_roots.begin(), product.ca_roots.end(), [](char c) { return c == '\n'; }), 1000);

  // The loopback store's test CA is not among them, so the product cannot reach it.
  const std::string product_roots(embedded_ca_roots());
  // Only the roots are swapped; the loopback mapping stays, so the store is reachable and trust is
  // what fails.
  StoreSource s = store_->source(product_roots);
  auto result = http_get_fixed_blocking("len/ok.bin", kLimit, s);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("download failed: ")) << result.error();
}

TEST_F(HttpGetFixed, ThroughAConnectProxyTheStoreItselfIsStillVerified) {
  // Works without captures because the fixture's members are static.
  auto through = [](const std::string& proxy) {
    StoreSource s = store_->source(*ca_);
    s.connect_to.clear();  // the proxy, not this program, reaches the store
    s.proxy = proxy;
    return http_get_fixed_blocking("len/ok.bin", kLimit, s);
  };
  ConnectProxy honest(*dir_ / "proxy", store_->port());
  auto fetched = through(honest.url());
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(std::string(fetched.value().begin(), fetched.value().end()), "hello");
  // The proxy is asked for the store's public name and port, though its tunnel ends at the
  // loopback port given to its constructor.
  EXPECT_EQ(honest.targets(), std::vector<std::string>{lv::test::kStoreHost + ":443"});
  // Written without a scheme, the proxy is an http:// one all the same.
  EXPECT_TRUE(through(honest.url().substr(7)).ok());

  // A proxy that answers with a certificate of its own is refused.
  ConnectProxy intercepting(*dir_ / "intercepting", untrusted_->port());
  auto intercepted = through(intercepting.url());
  ASSERT_FALSE(intercepted.ok());
  EXPECT_TRUE(intercepted.error().starts_with("download failed: ")) << intercepted.error();
  EXPECT_NE(intercepted.error().find("certificate"), std::string::npos) << intercepted.error();
  // The tunnel was opened once, so the refusal comes from the TLS handshake inside it; the
  // untrusted store's empty log confirms that no request followed.
  EXPECT_EQ(intercepting.targets().size(), 1u);
  EXPECT_TRUE(untrusted_->requests().empty());

  // Only a tunnel carries the store's own TLS session end to end.
  for (const char* other : {"https://127.0.0.1:1", "socks5://127.0.0.1:1", "socks5h://127.0.0.1:1"}) {
    auto refused = through(other);
    ASSERT_FALSE(refused.ok()) << other;
    // The exact text matters: a failed connection attempt would start with "download failed: ", so
    // this shows the scheme was refused instead.
    EXPECT_EQ(refused.error(), kUnsupportedProxy);
  }
}

TEST_F(HttpGetFixed, TheProductTakesItsProxyFromTheEnvironment) {
  setenv("https_proxy", "http://proxy.local:3128", 1);
  const auto proxied = production_store("content.lumivorne.example").proxy;
  // The leading dot matches names below the domain, so content.lumivorne.example is excluded while
  // https_proxy is still set.
  setenv("no_proxy", ".lumivorne.example", 1);
  const auto excluded = production_store("content.lumivorne.example").proxy;
  // The variables are cleared before the checks, and the last check then shows that
  // production_store reads the environment anew on each call.
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  EXPECT_EQ(proxied, "http://proxy.local:3128");
  EXPECT_EQ(excluded, std::nullopt);
  EXPECT_EQ(production_store("content.lumivorne.example").proxy, std::nullopt);
}

TEST_F(HttpGetFixed, RunsOnTheRuntime) {
  Runtime runtime(2, 2);
  auto future =
      asio::co_spawn(runtime.executor(), http_get_fixed(runtime, "len/ok.bin", kLimit, source()), asio::use_future);
  // Blocks the test thread while the coroutine runs on the runtime, and so also keeps the runtime
  // alive until the fetch is done.
  auto result = future.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(std::string(result.value().begin(), result.value().end()), "hello");
}

}  // namespace
}  // namespace lv::content
