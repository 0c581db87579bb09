#pragma once
#include "app/app_context.h"

namespace lv::floating {

// Forgets the stored detail request and closes window "floating-detail" if it is open.
// Main thread only.
void close_detail(AppContext& app);

}  // namespace lv::floating
