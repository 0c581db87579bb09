#pragma once
// How the shell hands a page's command to the program's dispatcher.
#include <functional>
#include <string>
#include <string_view>

#include "core/json_args.h"

namespace lv::shell {

using Responder = std::function<void(Answer)>;  // callable from any thread

// Answers false when no command has the name.
using CommandHandler = std::function<bool(std::string_view name, std::string window, RequestBody body, Responder respond)>;

}  // namespace lv::shell
