#pragma once
// The content subsystem: where its store is and which key signs the manifests, and the commands
// for signed manifests, firmware images, layer presets and the application's installer.
#include <mutex>
#include <string>

#include "content/installer_download.h"
#include "content/store_source.h"
#include "core/command_table.h"
#include "core/runtime.h"

namespace lv::content {

struct ContentSettings {
  StoreSource store;
  std::string manifest_public_key;  // Base64 Ed25519 key; empty: every manifest fetch fails
  InstallerDownloadHooks installer;  // progress events, the download folder, showing the saved file
};

class ContentService {
 public:
  ContentService(Runtime& runtime, ContentSettings settings) : runtime_(runtime), settings_(std::move(settings)) {}
  ContentService(const ContentService&) = delete;
  ContentService& operator=(const ContentService&) = delete;

  Runtime& runtime() { return runtime_; }
  ContentSettings settings() const;
  void set_settings(ContentSettings settings);

 private:
  Runtime& runtime_;
  mutable std::mutex m_;
  ContentSettings settings_;
};

void install_content_commands(CommandTable& table, ContentService& service);

}  // namespace lv::content
