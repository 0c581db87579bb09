// The UF2 write of a 1 MiB image (made by the `uf2` package) to a fake bootloader drive on tmpfs,
// beside `cp` + `sync` of the same file in the same run. Prints figures.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/uf2_drive.h"
#include "content/uf2_image.h"
#include "core/sha256.h"
#include "figures.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy and takes the middle element: index 4 of nine values, index 0 of a single one. An
// even count would give the upper of the two middle values, not their mean.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  using namespace lv;
  const fs::path image_file = fs::path(LV_BINARY_DIR) / "uf2-images" / "valid-1mib.uf2";
  std::ifstream in(image_file, std::ios::binary);
  const std::vector<std::uint8_t> image(std::istreambuf_iterator<char>(in), {});
  // A file that cannot be opened reads as an empty vector, so this one size test catches both a
  // missing image and one of the wrong length.
  if (image.size() != 1024 * 1024) {
    std::fprintf(stderr, "missing %s (built with the tests)\n", image_file.c_str());
    return 1;
  }
  // mkdtemp writes the final name over the six X characters, so it needs a writable string, not a
  // literal.
  std::string pattern = "/dev/shm/lv-uf2-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern.data());
  const fs::path drive = root / "NRF52BOOT";
  fs::create_directories(drive);
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // anything looks at the drive.
  std::ofstream(drive / "INFO_UF2.TXT") << "UF2 Bootloader\n";
  // The expected hash is computed once, outside the timed loop, so its cost is in none of the
  // samples.
  const std::string sha = sha256_hex(sha256_digest(image));
  const content::MountRootDrives drives({root});

  const int runs = bench::full_or_short(9, 1);
  std::vector<double> checks, writes, copies, file_copies;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    (void)content::check_uf2_image(image);
    checks.push_back(ms_since(start));

    start = Clock::now();
    auto written = content::write_uf2_to_drive(drives, drive.string(), image, sha);
    writes.push_back(ms_since(start));
    if (!written.ok()) {
      std::fprintf(stderr, "write failed: %s\n", written.error().c_str());
      return 1;
    }
    // Deleting after the sample is taken keeps the removal out of the figure, and the next run
    // again starts without the file.
    fs::remove(drive / "firmware.uf2");

    // The quotes keep a path with spaces one word for the shell, and && makes the exit status
    // cover both commands. The sample includes starting the shell, cp and sync, which the writer
    // running in this process does not pay.
    const std::string cp = "cp '" + image_file.string() + "' '" + (drive / "copy.uf2").string() + "' && sync";
    start = Clock::now();
    if (std::system(cp.c_str()) != 0) return 1;
    copies.push_back(ms_since(start));
    fs::remove(drive / "copy.uf2");

    // `sync FILE` flushes only that file, the same work as the writer's fsync.
    const std::string cp_file = "cp '" + image_file.string() + "' '" + (drive / "copy.uf2").string() + "' && sync '" +
                                (drive / "copy.uf2").string() + "'";
    start = Clock::now();
    if (std::system(cp_file.c_str()) != 0) return 1;
    file_copies.push_back(ms_since(start));
    fs::remove(drive / "copy.uf2");
  }
  fs::remove_all(root);
  std::printf("UF2 image checks, 1 MiB:                      median %6.2f ms of %d runs\n", median(checks), runs);
  std::printf("UF2 write to drive (hash, checks, write, fsync): median %6.2f ms of %d runs\n", median(writes), runs);
  std::printf("cp + sync (every file system) of the same file: median %6.2f ms of %d runs\n", median(copies), runs);
  std::printf("cp + sync FILE (that file only):               median %6.2f ms of %d runs\n", median(file_copies), runs);
  return 0;
}
