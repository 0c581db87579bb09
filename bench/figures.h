#pragma once
// Benchmarks hand their headline figures to bench/run's summary table through the file named by
// LV_BENCH_FIGURES (one JSON object a line); without it they only print.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lv::bench {

// bench/run --short (LV_BENCH_SHORT=1) runs every benchmark once in a short form, so that CI sees each
// one still runs; its figures are printed and never judged.
inline bool short_run() {
  const char* s = std::getenv("LV_BENCH_SHORT");
  return s && std::string_view(s) == "1";
}
template <class T>
T full_or_short(T full, T brief) {
  return short_run() ? brief : full;
}

inline void record_figure(const char* key, double value) {
  const char* path = std::getenv("LV_BENCH_FIGURES");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "{\"key\":\"%s\",\"value\":%.6g}\n", key, value);
    std::fclose(f);
  }
}

}  // namespace lv::bench
