#include "app/test_launch.h"

#include <cstdlib>
#include <string_view>

namespace lv {

void use_test_launch(StartupHooks& hooks, int argc, char** argv) {
  if (const char* name = std::getenv("LUMIVORNE_SINGLE_INSTANCE_SOCKET"); name && *name)
    hooks.single_instance_name = name;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") hooks.automation = true;
  hooks.developer_extras = std::getenv("LUMIVORNE_DEVTOOLS") != nullptr;
}

}  // namespace lv
