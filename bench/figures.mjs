// Benchmarks hand their headline figures to bench/run's summary table through the file named by
// LV_BENCH_FIGURES (one JSON object a line); without it they only print.
import { appendFileSync } from "node:fs";

export function recordFigure(key, value) {
  const file = process.env.LV_BENCH_FIGURES;
  if (file) appendFileSync(file, JSON.stringify({ key, value }) + "\n");
}
