// The test store seam: only a loopback address, and all three settings or a clear refusal.
#include "app/test_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace {

// One setting of the three variables and the outcome it must have; a non-null `refusal` is
// compared with the whole error text, so a change of wording fails the test.
struct SeamCase {
  const char* address;
  bool with_ca;
  const char* key;
  const char* refusal;  // nullptr: applied
};

class TestStoreSeam : public ::testing::TestWithParam<SeamCase> {
 protected:
  // The variables belong to the whole process, so they are cleared even after a failed ASSERT and
  // cannot leak into a later test.
  void TearDown() override {
    for (const char* name : {"LUMIVORNE_TEST_STORE", "LUMIVORNE_TEST_STORE_CA", "LUMIVORNE_TEST_MANIFEST_KEY"})
      unsetenv(name);
  }
};

// Gives each field the seam may touch a recognisable value, so a check can tell a replaced field
// from one left alone. The proxy is set so that its absence later proves it was cleared.
lv::content::ContentSettings product_settings() {
  lv::content::ContentSettings s;
  s.store.host = "store.example";
  s.store.ca_roots = "public roots";
  s.store.proxy = "http://proxy.example:3128";
  s.manifest_public_key = "product key";
  return s;
}

TEST_P(TestStoreSeam, AppliesOnlyALoopbackStoreWithItsRootsAndKey) {
  const SeamCase& c = GetParam();
  // Each case runs in a process of its own, beside the others: a folder of its own keeps their files apart.
  const lv::test::TempFolder folder("lv-test-store");
  const auto pem = folder.path / "roots.pem";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // use_test_store reads the file.
  std::ofstream(pem) << "test roots";
  setenv("LUMIVORNE_TEST_STORE", c.address, 1);
  setenv("LUMIVORNE_TEST_STORE_CA", c.with_ca ? pem.c_str() : "/nonexistent/roots.pem", 1);
  setenv("LUMIVORNE_TEST_MANIFEST_KEY", c.key, 1);
  auto settings = product_settings();
  const auto refusal = lv::use_test_store(settings);
  if (c.refusal) {
    ASSERT_FALSE(refusal.ok());
    EXPECT_EQ(refusal.error(), c.refusal);
    // A refusal must change nothing halfway: the case with a bad manifest key has a good address
    // and a readable roots file, yet the old roots have to remain.
    EXPECT_EQ(settings.store.ca_roots, "public roots");
    EXPECT_EQ(settings.manifest_public_key, "product key");
    return;
  }
  ASSERT_TRUE(refusal.ok()) << refusal.error();
  EXPECT_EQ(settings.store.connect_to, std::vector<std::string>{"store.example:443:127.0.0.1:4443"});
  EXPECT_EQ(settings.store.ca_roots, "test roots");
  EXPECT_FALSE(settings.store.proxy);
  EXPECT_EQ(settings.manifest_public_key, "test key");
}

// Each refused case spoils one setting and keeps the other two good, so the message must name that
// one. "44a" begins with digits, which catches a port parser that stops at the first bad
// character.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestStoreSeam,
    ::testing::Values(SeamCase{"127.0.0.1:4443", true, "test key", nullptr},
                      SeamCase{"10.0.0.1:4443", true, "test key", "LUMIVORNE_TEST_STORE must be 127.0.0.1:PORT"},
                      SeamCase{"127.0.0.1:", true, "test key", "LUMIVORNE_TEST_STORE must be 127.0.0.1:PORT"},
                      SeamCase{"127.0.0.1:44a", true, "test key", "LUMIVORNE_TEST_STORE must be 127.0.0.1:PORT"},
                      SeamCase{"127.0.0.1:4443", false, "test key", "LUMIVORNE_TEST_STORE_CA must name a PEM file"},
                      SeamCase{"127.0.0.1:4443", true, "", "LUMIVORNE_TEST_MANIFEST_KEY must hold the manifest key"}));

// The unset guards against a value inherited from the calling shell. No store named counts as
// success, not as a refusal.
TEST(TestStoreSeamOff, NoStoreNamedLeavesTheProductSettings) {
  unsetenv("LUMIVORNE_TEST_STORE");
  auto settings = product_settings();
  EXPECT_TRUE(lv::use_test_store(settings).ok());
  EXPECT_TRUE(settings.store.connect_to.empty());
  EXPECT_EQ(settings.manifest_public_key, "product key");
}

}  // namespace
