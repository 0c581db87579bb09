#pragma once
// The shell's own built-in commands (application, paths, web views, window queries, clipboard).
#include <string>

#include "core/answer.h"

namespace lv::shell {

class GtkShellImpl;
class GtkWindowImpl;

Answer run_builtin_query(GtkShellImpl& shell, GtkWindowImpl& caller, const std::string& name, const json& args);

}  // namespace lv::shell
