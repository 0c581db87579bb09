#pragma once
// The proxy the user's environment names for the store: https_proxy (or HTTPS_PROXY), unless no_proxy
// (or NO_PROXY) names the store's host.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lv::content {

// Reads one environment variable; nothing when it is unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> environment_variable(const char* name);

// The proxy for HTTPS requests to `host`, as the environment says.
std::optional<std::string> proxy_for_host(std::string_view host,
                                          const EnvironmentLookup& lookup = environment_variable);

}  // namespace lv::content
