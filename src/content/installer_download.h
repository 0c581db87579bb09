#pragma once
// Downloading the application's installer into the user's download folder: streamed to a hidden file
// beside the final one, capped, hashed as it arrives, and named only once its SHA-256 matched.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "content/store_source.h"
#include "core/result.h"

namespace lv::content {

inline constexpr std::uint64_t kInstallerSizeCap = 536'870'912;

struct ClientDownloadProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;  // none when the answer declares no length, or 0
  std::optional<int> percent;
  std::string filename;
};

nlohmann::ordered_json to_json(const ClientDownloadProgress& p);

// Opens the folder in the desktop's file manager (xdg-open), neither waiting for it nor minding
// whether it could be started.
void open_folder(const std::filesystem::path& folder);

struct InstallerDownloadHooks {
  std::function<void(const ClientDownloadProgress&)> progress;           // to every window
  std::function<void(const std::filesystem::path& folder)> open_folder;  // the download folder
  std::function<std::optional<std::filesystem::path>()> downloads_dir;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  std::chrono::milliseconds progress_interval{50};  // at most 20 events a second, plus the last one
  std::uint64_t size_cap = kInstallerSizeCap;
};

// The store source the installer download uses: the store's, with its own time-outs.
StoreSource installer_source(StoreSource store);

// The final path as text, or the error text.
Result<std::string> client_download_installer_blocking(const StoreSource& store, std::string_view platform,
                                                       std::string_view filename, std::string_view sha256,
                                                       const InstallerDownloadHooks& hooks);

}  // namespace lv::content
