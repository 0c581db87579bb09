#pragma once
// Where content comes from: the store host, the roots its certificate must chain to, and time-outs.
// The product takes them from the build settings; tests point them at a loopback store.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::content {

struct StoreSource {
  std::string host;                     // the only host ever contacted
  std::string ca_roots;                 // PEM roots trusted for TLS
  std::vector<std::string> connect_to;  // libcurl connect-to entries ("host:443:addr:port"); empty in the product
  std::optional<std::string> proxy;     // an http:// proxy that tunnels with CONNECT; none: direct
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
};

// The build's store host with the compiled-in public roots, through the proxy the environment names.
StoreSource production_store(std::string host);

}  // namespace lv::content
