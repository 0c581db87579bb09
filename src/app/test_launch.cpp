/*
 * Fills the start-up hooks from the environment and the command line, leaving the guard's name
 * alone when its variable is unset or empty.
 */
#include "app/test_launch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lv {
namespace {

// "<step> <window> <microseconds>" on the monotonic clock, which the bench's own clock shares.
void print_page_step(std::string_view label, std::string_view step) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // A string_view need not end in a null character, so each text is printed with its length.
  std::fprintf(stderr, "%.*s %.*s %lld\n", static_cast<int>(step.size()), step.data(), static_cast<int>(label.size()),
               label.data(),
               static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

}  // namespace

void use_test_launch(StartupHooks& hooks, int argc, char** argv) {
  if (const char* name = std::getenv("LUMIVORNE_SINGLE_INSTANCE_SOCKET"); name && *name)
    hooks.single_instance_name = name;
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") hooks.automation = true;
  hooks.developer_extras = std::getenv("LUMIVORNE_DEVTOOLS") != nullptr;
  if (std::getenv("LUMIVORNE_PAGE_STEPS")) hooks.page_step = print_page_step;
}

}  // namespace lv
