#pragma once
// How the shell hands a page's command to the program's dispatcher.
#include <functional>
#include <string>
#include <string_view>

#include "core/command.h"

namespace lv::shell {

using lv::Responder;

// Answers false when no command has the name.
using CommandHandler =
    std::function<bool(std::string_view name, std::string window, RequestBody body, Responder respond)>;

}  // namespace lv::shell
