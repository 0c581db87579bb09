#pragma once
// The application's build-time configuration: identity, main window, security policy,
// permissions of the shell's built-in commands and the embedded file store.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/asset_store.h"
#include "shell/shell.h"

namespace lv {

struct Identity {
  std::string product_name;
  std::string executable_name;
  std::string version;
  std::string identifier;
};

struct AppConfig {
  Identity identity;
  shell::WindowSpec main_window;
  // Directive -> sources, in the order they are written into the header.
  std::vector<std::pair<std::string, std::string>> csp;
  // Window label -> built-in plugin commands ("plugin:event|listen") that window may call.
  std::map<std::string, std::set<std::string>> acl;
  const shell::AssetStore* assets = nullptr;
  std::vector<std::uint8_t> window_icon_rgba;  // 32 x 32
  std::string page_origin;                     // every window's pages come from here
  std::string store_host;                      // the maker's object store
  std::string node_dist_host;                  // the Node.js distribution
  std::string manifest_public_key;             // Base64 Ed25519 key for signed manifests
};

// Builds the configuration from constants; throws when a constant does not parse.
AppConfig build_app_config();

// The policy text sent with every HTML page, including the build-time script hashes.
std::string csp_header(const AppConfig& config);

// True when `window` may call the built-in command `command`.
bool acl_allows(const AppConfig& config, const std::string& window, const std::string& command);

}  // namespace lv
