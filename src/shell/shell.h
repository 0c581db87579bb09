#pragma once
// The whole desktop shell: every role a subsystem may take. The GTK and headless shells implement
// all of them; a subsystem holds only the roles it uses.
#include "shell/desktop.h"
#include "shell/events.h"
#include "shell/main_loop.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace lv::shell {

class Shell : public Events, public MainLoop, public Windows, public Desktop {};

}  // namespace lv::shell
