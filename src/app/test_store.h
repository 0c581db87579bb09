#pragma once
// The test build of the application (lumivorne-studio-test, never installed) lets the end-to-end tests
// point the store host at a loopback store of their own: LUMIVORNE_TEST_STORE names its address on
// 127.0.0.1 ("127.0.0.1:PORT"), LUMIVORNE_TEST_STORE_CA the PEM file of the roots it chains to and
// LUMIVORNE_TEST_MANIFEST_KEY the key its manifests are signed with. The product executable holds none of
// this code.
#include "content/content_service.h"
#include "core/result.h"

namespace lv {

// Applies the test store when the environment names one; fails with a text when it names one badly.
Result<void> use_test_store(content::ContentSettings& settings);

}  // namespace lv
