/*
 * Builds the application configuration and compares its parts with literal values: the identity
 * and main window, the commands each window may call, and the content security policy header. Each
 * test builds its own copy and needs no shell or service. The figures are pinned, so a deliberate
 * change to a permission list or a window size has to be made here too.
 */
#include "app/app_config.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(AppConfig, IdentityAndMainWindow) {
  const AppConfig c = build_app_config();
  EXPECT_EQ(c.identity.product_name, "Lumivorne Studio");
  EXPECT_EQ(c.identity.executable_name, "lumivorne-studio");
  EXPECT_EQ(c.identity.version, "1.1.5");
  EXPECT_EQ(c.identity.identifier, "com.lumivorne.studio");
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.title, "Lumivorne Studio");
  EXPECT_EQ(c.main_window.size.width, 1280);
  EXPECT_EQ(c.main_window.size.height, 720);
  // ASSERT ends the test when there is no minimum size, because the next lines dereference the
  // optional.
  ASSERT_TRUE(c.main_window.min_size);
  EXPECT_EQ(c.main_window.min_size->width, 1024);
  EXPECT_EQ(c.main_window.min_size->height, 640);
  // 32 by 32 pixels at four bytes each, 4096 bytes in all.
  EXPECT_EQ(c.window_icon_rgba.size(), 32u * 32u * 4u);
}

TEST(AppConfig, PermissionsPerWindow) {
  const AppConfig c = build_app_config();
  // The totals catch a permission added or dropped that the sampled cases below do not name.
  EXPECT_EQ(c.acl.at("main").size(), 56u);
  EXPECT_EQ(c.acl.at("floating").size(), 54u);
  // Only the main window's flows may refuse its close.
  for (const char* guard : {"plugin:window|guard_close", "plugin:window|release_close_guard"}) {
    EXPECT_TRUE(acl_allows(c, "main", guard));
    EXPECT_FALSE(acl_allows(c, "floating", guard));
  }
  // The whole set is compared, so one extra permission for this window fails the test.
  EXPECT_EQ(c.acl.at("floating-detail"), (std::set<std::string>{"plugin:event|emit", "plugin:event|emit_to",
                                                                "plugin:event|listen", "plugin:event|unlisten"}));
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "plugin:clipboard-manager|write_text", true},
      {"floating", "plugin:window|cursor_position", true},
      {"floating-detail", "plugin:event|listen", true},
      {"floating-detail", "plugin:window|scale_factor", false},
      {"floating-detail", "plugin:clipboard-manager|read_text", false},
      {"main", "plugin:fs|read_file", false},
      {"somewhere", "plugin:event|listen", false},
  };
  for (const auto& k : cases) EXPECT_EQ(acl_allows(c, k.window, k.command), k.allowed) << k.window << " " << k.command;
}

TEST(AppConfig, PolicyHeaderCarriesTheDirectivesAndScriptHashes) {
  const AppConfig c = build_app_config();
  const std::string h = csp_header(c);
  // Only the start of a script hash is matched, so its value can change with the script without
  // breaking this.
  for (const char* part :
       {"default-src 'self' customprotocol: asset:;",
        "connect-src ipc: http://ipc.localhost http://127.0.0.1:9753 https://",
        "img-src 'self' customprotocol: asset: blob: data:;", "base-uri 'self';", "frame-ancestors 'none';",
        "object-src 'none';", "script-src 'self' customprotocol: asset: 'sha256-"})
    EXPECT_NE(h.find(part), std::string::npos) << part << " in " << h;
  // Rules out keywords such as 'unsafe-inline' and 'unsafe-eval' anywhere in the header.
  EXPECT_EQ(h.find("unsafe"), std::string::npos);
}

}  // namespace
}  // namespace lv
