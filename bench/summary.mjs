// The summary table of bench/run: each headline figure beside its floor (the parts it is made of, a bare
// equivalent or the target) and the ratio between them.
import { readFileSync } from "node:fs";

const figures = new Map();
for (const line of readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean)) {
  const { key, value } = JSON.parse(line);
  figures.set(key, value);
}
const get = (key) => figures.get(key);
const sum = (...keys) => (keys.every((k) => figures.has(k)) ? keys.reduce((n, k) => n + get(k), 0) : undefined);

const history = figures.has("monitor.files")
  ? `${get("monitor.files").toLocaleString("en")} files, ${get("monitor.disk.gb").toPrecision(2)} GB`
  : "the agent history";

const rows = [
  ["studio RPC round trip, median (ms)", get("rpc.median.ms"), sum("invoke.mean.ms", "event.delivery.ms", "rpc.pty.median.ms"),
    "invoke + event + bare pty", "at most 2 ms and 1.5x"],
  // A request leaves as three pieces (start byte, message, end byte), each its own transport_send_data call
  // after the previous one answered; the keypad's answer overlaps the last call's own answer.
  ["  its mean against its path (ms)", get("rpc.mean.ms"),
    sum("invoke.mean.ms", "invoke.mean.ms", "event.delivery.ms", "rpc.pty.median.ms"), "2 invokes + event + bare pty", ""],
  ["  one invoke, mean (ms)", get("invoke.mean.ms"), get("invoke.bare.mean.ms"), "bare WebKitGTK script message", ""],
  ["connect to editor ready, median (ms)", get("editor.ready.median.ms"), 400, "target", "at most 400"],
  ["key name edit to its redraw, median (ms)", get("editor.rename.median.ms"), 50, "target", "at most 50"],
  ["relay round trip, median (µs)", get("relay.median.us"), get("relay.pty.median.us"), "bare pty", ""],
  ["frame decode, 4 KB, web view (MB/s)", get("codec.view.decode.mbs"), 100, "target", "at least 100"],
  ["frame encode, 4 KB, web view (MB/s)", get("codec.view.encode.mbs"), 100, "target", "at least 100"],
  ["serial scan, 4 keypads (ms)", get("scan.4.ms"), get("scan.1.ms"), "one keypad", "about 1x"],
  ["installer download, 256 MiB (MiB/s)", get("installer.mibs"), get("installer.curl.mibs"), "curl to /dev/null", "about 1x"],
  ["installer download, peak RSS (MiB)", get("installer.rss.mib"), 256, "the body's size", "well under 1x"],
  ["start-up, launch to page loaded, median (ms)", get("startup.app.loaded.ms"), get("startup.bare.loaded.ms"),
    "bare WebKitGTK window", "at most 1.3x"],
  ["  window made to page loaded, median (ms)", get("startup.app.page.ms"), get("startup.bare.page.ms"),
    "bare WebKitGTK window", ""],
  ["  launch to loaded, the worst run's ratio", get("startup.worst.ratio"), 1.3, "target", "at most 1x"],
  ["idle memory, PSS (MiB)", get("memory.app.mib"), get("memory.bare.mib"), "bare WebKitGTK window", "at most 1.2x"],
  ["  hidden to the tray (MiB)", get("memory.hidden.mib"), get("memory.bare.mib"), "bare WebKitGTK window", "at most 1.2x"],
  ["  its pages alone, bare window (MiB)", get("memory.pages.mib"), get("memory.bare.mib"), "bare WebKitGTK window", ""],
  [`monitor, first read of ${history}, cold (ms)`, get("monitor.cold.ms"), get("monitor.cat.cold.ms"),
    "cat of the same files, cold", "at most 1.2x"],
  ["  the same, warm (ms)", get("monitor.warm.ms"), get("monitor.cat.warm.ms"), "cat of the same files, warm", "at most 1x"],
  ["monitor, restart to the full answer (ms)", get("monitor.restart.ms"), 500, "target", "at most 1x"],
  ["  the same, page cache dropped (ms)", get("monitor.restart.cold.ms"), 500, "target", "at most 1x"],
  ["monitor, peak RSS, every phase (MiB)", get("monitor.rss.mib"), 64, "target", "at most 1x"],
  ["  first read, cold (MiB)", get("monitor.rss.cold.mib"), 64, "target", "at most 1x"],
  ["  first read, warm (MiB)", get("monitor.rss.warm.mib"), 64, "target", "at most 1x"],
  ["  restart (MiB)", get("monitor.rss.restart.mib"), 64, "target", "at most 1x"],
  ["  a line a second (MiB)", get("monitor.rss.line.mib"), 64, "target", "at most 1x"],
  ["monitor, a line a second (% of a core)", get("monitor.line.cpu.pct"), 0.5, "target", "at most 1x"],
  ["  written to its folder (MB a minute)", get("monitor.line.written.mb"), 1, "target", "at most 1x"],
  ["monitor, at rest (% of a core)", get("monitor.idle.pct"), 0.5, "target", "at most 1x"],
  ["monitor, appended line to answer (ms)", get("monitor.append.ms"), 1000, "target", "at most 1x"],
  ["monitor, live answer p99 while reading (ms)", get("monitor.live.p99.ms"), 5, "target", "at most 1x"],
  ["idle capsule web process, CPU (% of a core)", get("capsule.cpu.pct"), get("main.idle.cpu.pct"),
    "idle main window web process", "no busy machine"],
  ["firmware dialog waiting, web process (%)", get("dialog.firmware.wait.cpu.pct"), get("dialog.firmware.wait.noblur.cpu.pct"),
    "the same without the blur", "at most 1.2x"],
];

const cell = (v, width) => (v === undefined ? "-" : v >= 100 ? v.toFixed(0) : v.toFixed(2)).padStart(width);
console.log(process.env.LV_BENCH_SHORT === "1" ? "\nSummary of a short run (few rounds, small sizes: the figures mean nothing)" : "\nSummary");
console.log("figure".padEnd(54) + "now".padStart(10) + "floor".padStart(10) + "ratio".padStart(8) + "  floor is".padEnd(34) + "target");
for (const [name, now, floor, floorIs, target] of rows) {
  const ratio = now !== undefined && floor ? `${(now / floor).toFixed(2)}x` : "-";
  console.log(name.padEnd(54) + cell(now, 10) + cell(floor, 10) + ratio.padStart(8) + `  ${floorIs}`.padEnd(34) + target);
}
