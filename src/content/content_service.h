#pragma once
// The content subsystem: where its store is and which key signs the manifests, where bootloader
// drives appear, and the commands for signed manifests, firmware images, layer presets, UF2 drives
// and the application's installer.
#include <asio/strand.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "content/installer_download.h"
#include "content/removable_drives.h"
#include "content/store_source.h"
#include "core/command_table.h"
#include "core/runtime.h"
#include "shell/events.h"
#include "shell/main_loop.h"

namespace lv::content {

struct ContentSettings {
  StoreSource store;
  std::string manifest_public_key;   // Base64 Ed25519 key; empty: every manifest fetch fails
  InstallerDownloadHooks installer;  // progress events, the download folder, showing the saved file
};

// The roles of the shell that the UF2 write reports through: progress events, and the main loop
// its answer goes back on.
struct ContentShell {
  shell::Events& events;
  shell::MainLoop& main_loop;
};

class ContentService {
 public:
  ContentService(Runtime& runtime, ContentShell shell, ContentSettings settings,
                 std::shared_ptr<const RemovableDrives> drives)
      : runtime_(runtime),
        shell_(shell),
        drives_(std::move(drives)),
        uf2_writes_(asio::make_strand(runtime.blocking_pool().get_executor())),
        settings_(std::move(settings)) {}
  ContentService(const ContentService&) = delete;
  ContentService& operator=(const ContentService&) = delete;

  Runtime& runtime() { return runtime_; }
  ContentShell& shell() { return shell_; }
  const RemovableDrives& drives() const { return *drives_; }
  // UF2 writes run here, one after another, off the main thread.
  asio::strand<asio::thread_pool::executor_type>& uf2_writes() { return uf2_writes_; }
  ContentSettings settings() const;
  void set_settings(ContentSettings settings);

 private:
  Runtime& runtime_;
  ContentShell shell_;
  std::shared_ptr<const RemovableDrives> drives_;
  asio::strand<asio::thread_pool::executor_type> uf2_writes_;
  mutable std::mutex m_;
  ContentSettings settings_;
};

void install_content_commands(CommandTable& table, ContentService& service);
void install_uf2_commands(CommandTable& table, ContentService& service);

}  // namespace lv::content
