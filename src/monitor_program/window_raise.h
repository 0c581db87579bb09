#pragma once
// Brings the terminal window that runs a process to the front, through the X11 window manager.
#include <sys/types.h>

#include <string>

namespace lv::monitor_program {

struct RaiseOutcome {
  bool raised = false;
  std::string detail;  // the window raised, or why none was
};

// Finds the window whose _NET_WM_PID is `pid` or its nearest ancestor with a window, and asks the window
// manager to activate it. The display comes from DISPLAY (and XAUTHORITY).
RaiseOutcome raise_window_of(pid_t pid);

}  // namespace lv::monitor_program
