#pragma once
// The floating commands installed into the real command table and dispatcher, over a recording window
// system and a private configuration folder.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "floating/fake_window_system.h"
#include "floating/floating_service.h"
#include "support/app_harness.h"

namespace lv::test {

struct FloatingHarness : AppHarness {
  FloatingHarness() {
    char tmpl[] = "/tmp/lv-floating-XXXXXX";
    folder = mkdtemp(tmpl);
    floating::install_floating_commands(table, service);
  }
  ~FloatingHarness() { std::filesystem::remove_all(folder); }

  std::filesystem::path file() const { return folder / "floating.json"; }
  std::string file_text() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  floating::FloatingConfig stored() { return service.store().load_config(); }
  void store(const floating::FloatingConfig& c) { ASSERT_TRUE(service.store().save_config(c).ok()); }

  // Opens the capsule with the defaults and forgets what that logged.
  void open_capsule() {
    Answer a = call("floating_toggle", json{{"open", true}, {"config", json::object()}});
    ASSERT_TRUE(a.ok) << a.value;
    windows.clear_log();
  }

  std::filesystem::path folder;
  FakeWindowSystem windows;
  floating::FloatingService service{windows, [this] { return std::optional(folder); }};
};

}  // namespace lv::test
