// Which proxy the environment names for the store host.
#include "content/proxy_setting.h"

#include <gtest/gtest.h>

#include <map>

namespace lv::content {
namespace {

TEST(ProxySetting, FollowsHttpsProxyAndNoProxy) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::optional<std::string> proxy;
  };
  const std::string p = "http://proxy.local:3128";
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{"https_proxy", p}}, p},
      {{{"HTTPS_PROXY", p}}, p},
      {{{"https_proxy", p}, {"HTTPS_PROXY", "http://other:1"}}, p},  // the lower-case name wins, as in curl
      {{{"http_proxy", p}, {"ALL_PROXY", p}}, std::nullopt},         // only the HTTPS variable counts
      {{{"https_proxy", ""}, {"HTTPS_PROXY", p}}, p},                // empty counts as unset
      {{{"https_proxy", p}, {"no_proxy", "*"}}, std::nullopt},
      {{{"https_proxy", p}, {"no_proxy", "localhost, store.lumivorne.test"}}, std::nullopt},
      {{{"https_proxy", p}, {"NO_PROXY", ".lumivorne.test"}}, std::nullopt},
      {{{"https_proxy", p}, {"no_proxy", "LUMIVORNE.TEST:443"}}, std::nullopt},
      {{{"https_proxy", p}, {"no_proxy", "vorne.test,other.lumivorne.test"}}, p},  // no partial names
      {{{"https_proxy", p}, {"no_proxy", ",, ,"}}, p},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.environment));
    auto lookup = [&c](const char* name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      if (found == c.environment.end() || found->second.empty()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(proxy_for_host("store.lumivorne.test", lookup), c.proxy);
  }
}

}  // namespace
}  // namespace lv::content
