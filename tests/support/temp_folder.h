#pragma once
// A fresh folder under /tmp, removed with everything in it at the end of the test.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace lv::test {

struct TempFolder {
  explicit TempFolder(const std::string& prefix = "lv-test") {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path path;
};

}  // namespace lv::test
