// Saves a floating configuration into a folder while the system allows only the first N bytes of any
// file, so the write is cut off mid-way and the kernel ends the process.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "floating/config_store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: floating_config_writer <folder> <byte limit>\n";
    return 2;
  }
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
  const rlimit file_size{limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) return 3;

  lv::floating::ConfigStore store([folder = std::filesystem::path(argv[1])] { return std::optional(folder); });
  lv::floating::FloatingConfig config;
  config.click_through = true;
  config.placement = lv::floating::CapsulePlacement{1820, 96, "right"};
  auto saved = store.save_config(config);
  std::cout << (saved.ok() ? "saved" : saved.error()) << std::endl;
  return 0;
}
