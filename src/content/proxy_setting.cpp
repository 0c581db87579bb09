/*
 * Chooses a proxy from variables read through the passed lookup, lower-case names before
 * upper-case ones. The proxy is read first, and without one no_proxy is never consulted. Otherwise
 * the comma-separated no_proxy list is walked entry by entry, and the first entry that covers the
 * lower-cased host means no proxy is used.
 */
#include "content/proxy_setting.h"

#include <cctype>
#include <cstdlib>

namespace lv::content {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A preferred value hides the other entirely; the two are not merged.
std::optional<std::string> first_set(const EnvironmentLookup& lookup, const char* preferred, const char* other) {
  if (auto value = lookup(preferred)) return value;
  return lookup(other);
}

// One no_proxy entry: "*", a host name, or a domain (".example.com" or "example.com" both cover its
// sub-domains); a port after the name is ignored, as curl does.
bool entry_covers(std::string_view entry, const std::string& host) {
  entry = trimmed(entry);
  if (entry == "*") return true;
  // Cuts a port, so "example.com:443" becomes "example.com". An entry with a "]" is kept whole, as
  // its last colon may belong to an IPv6 address.
  if (auto colon = entry.rfind(':'); colon != std::string_view::npos && entry.find(']') == std::string_view::npos)
    entry = entry.substr(0, colon);
  if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
  // An empty entry, as in "a,,b" or a lone ".", covers nothing.
  if (entry.empty()) return false;
  const std::string domain = lower(entry);
  if (host == domain) return true;
  // The added dot keeps "notexample.com" from matching "example.com".
  return host.size() > domain.size() && host.ends_with("." + domain);
}

bool excluded(const std::string& no_proxy, const std::string& host) {
  std::string_view rest = no_proxy;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (entry_covers(rest.substr(0, comma), host)) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> proxy_for_host(std::string_view host, const EnvironmentLookup& lookup) {
  auto proxy = first_set(lookup, "https_proxy", "HTTPS_PROXY");
  if (!proxy) return std::nullopt;
  if (auto no_proxy = first_set(lookup, "no_proxy", "NO_PROXY"); no_proxy && excluded(*no_proxy, lower(host)))
    return std::nullopt;
  return proxy;
}

}  // namespace lv::content
