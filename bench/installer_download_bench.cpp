// Installer download throughput of a 256 MiB body from a loopback HTTPS store, beside curl fetching the
// same URL to /dev/null, and the download's peak resident memory (measured in a child process).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "content/installer_download.h"
#include "content/support/loopback_store.h"
#include "core/sha256.h"
#include "figures.h"
#include "support/temp_folder.h"

namespace {

using namespace lv;
using Clock = std::chrono::steady_clock;
// A whole number of MiB (268,435,456 bytes in full, 8,388,608 in a short run), so body_bytes()
// reaches it exactly with its 1 MiB blocks.
const std::size_t kBodySize = bench::full_or_short<std::size_t>(256, 8) * 1024 * 1024;

// Repeats one pseudo-random MiB, 256 times in a full run. The fixed seed gives the same bytes, and
// so the same digest, in every run.
std::string body_bytes() {
  std::mt19937 random(3);
  std::string block(1024 * 1024, '\0');
  for (auto& c : block) c = static_cast<char>(random());
  std::string body;
  body.reserve(kBodySize);
  while (body.size() < kBodySize) body += block;
  return body;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  test::TempFolder folder("lv-installer-bench");
  test::TestPki pki(folder.path / "pki");
  auto [cert, key] = pki.issue(test::kStoreHost);
  test::LoopbackStore store(folder.path / "store", {cert, key, ""});
  const std::string object = "Lumivorne/app/windows/Bench.exe";
  std::string sha;
  {
    // The body and its copy for hashing end with this scope, before the fork: the child would
    // otherwise inherit their pages and count them in its peak memory.
    const std::string body = body_bytes();
    sha = sha256_hex(sha256_digest(Bytes(body.begin(), body.end())));
    store.put(object, body);
  }
  const auto source = content::installer_source(store.source(pki.ca_pem()));
  std::filesystem::create_directories(folder.path / "Downloads");
  test::write_file(folder.path / "ca.pem", pki.ca_pem());

  const auto start = Clock::now();
  // The time taken as ours runs from before this fork until the child has been reaped, so it
  // includes process start and exit.
  const pid_t child = fork();
  if (child == 0) {
    content::InstallerDownloadHooks hooks;
    std::size_t events = 0;
    hooks.progress = [&events](const content::ClientDownloadProgress&) { ++events; };
    hooks.downloads_dir = [&] { return std::optional(folder.path / "Downloads"); };
    auto saved = content::client_download_installer_blocking(source, "windows", "Bench.exe", sha, hooks);
    if (!saved.ok()) std::fprintf(stderr, "download failed: %s\n", saved.error().c_str());
    std::printf("installer_download progress events: %zu\n", events);
    std::fflush(stdout);
    // Leaves without running the destructors of the folder, keys and store, which still belong to
    // the parent. _exit() does not flush stdio either, hence the flush above.
    _exit(saved.ok() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  // Reaps this child and returns its usage alone. Linux gives ru_maxrss in KiB, so 51,200 prints
  // as 50.0 MiB below.
  wait4(child, &status, 0, &usage);
  const double ours = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;

  // The URL keeps the host name the certificate was issued for, while --connect-to sends the
  // connection to the store's own address.
  const std::string curl = "curl -s -o /dev/null --cacert '" + (folder.path / "ca.pem").string() + "' --connect-to " +
                           source.connect_to.front() + " https://" + test::kStoreHost + "/" + object;
  const auto curl_start = Clock::now();
  test::run(curl);
  const double theirs = seconds_since(curl_start);

  const double mib = kBodySize / (1024.0 * 1024.0);
  std::printf("installer_download %.0f MiB: %.2f s, %.0f MiB/s (curl to /dev/null: %.2f s, %.0f MiB/s)\n", mib, ours,
              mib / ours, theirs, mib / theirs);
  std::printf("installer_download peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
  bench::record_figure("installer.mibs", mib / ours);
  bench::record_figure("installer.curl.mibs", mib / theirs);
  bench::record_figure("installer.rss.mib", usage.ru_maxrss / 1024.0);
  return 0;
}
