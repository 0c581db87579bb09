#pragma once
// Quitting while a page guards its window (a firmware write runs): the user is asked first.
#include "shell/desktop.h"
#include "shell/windows.h"

namespace lv::shell {

// True when no window is guarded, or the user chose to quit anyway. Main thread only.
bool may_quit(Windows& windows, Desktop& desktop);

}  // namespace lv::shell
