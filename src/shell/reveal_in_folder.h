#pragma once
// Shows a file to the user in the desktop's file manager.
#include <chrono>
#include <filesystem>

namespace lv::shell {

struct RevealTimings {
  std::chrono::milliseconds file_manager_call{5000};
  std::chrono::milliseconds open_folder_limit{10000};
};

// Asks the file manager (org.freedesktop.FileManager1 ShowItems on the session bus) to show the file
// selected; when nobody answers, opens its folder with xdg-open. Answers false when neither worked.
// Blocks for up to the two time limits.
bool reveal_in_folder(const std::filesystem::path& file, const RevealTimings& timings = {});

}  // namespace lv::shell
