// Benchmarks hand their headline figures to bench/run's summary table through the file named by
// LV_BENCH_FIGURES (one JSON object a line); without it they only print.
import { appendFileSync } from "node:fs";

// bench/run --short (LV_BENCH_SHORT=1) runs every benchmark once in a short form, so that CI sees each
// one still runs; its figures are printed and never judged.
export const SHORT_RUN = process.env.LV_BENCH_SHORT === "1";
export const fullOrShort = (full, short) => (SHORT_RUN ? short : full);

export function recordFigure(key, value) {
  const file = process.env.LV_BENCH_FIGURES;
  if (file) appendFileSync(file, JSON.stringify({ key, value }) + "\n");
}
