#pragma once
#include <string>

#include "app/app_context.h"

namespace lv {

// Builds the tray icon and its menu; answers false with the error when the shell refuses.
bool build_tray(AppContext& app, std::string& error);

}  // namespace lv
