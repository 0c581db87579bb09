#pragma once
// The monitor's files hold the user's prompts (task titles) and work: only the user may read them.
#include <filesystem>

namespace lv::monitor_program {

// From here on every file and folder the program makes is the user's alone; its logs (standard output and
// error, when they are files) and the files it keeps in `folder` are closed to others, also when an older
// version left them open.
void keep_files_private(const std::filesystem::path& folder);

}  // namespace lv::monitor_program
