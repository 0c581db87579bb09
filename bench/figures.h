#pragma once
// Benchmarks hand their headline figures to bench/run's summary table through the file named by
// LV_BENCH_FIGURES (one JSON object a line); without it they only print.
#include <cstdio>
#include <cstdlib>

namespace lv::bench {

inline void record_figure(const char* key, double value) {
  const char* path = std::getenv("LV_BENCH_FIGURES");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "{\"key\":\"%s\",\"value\":%.6g}\n", key, value);
    std::fclose(f);
  }
}

}  // namespace lv::bench
