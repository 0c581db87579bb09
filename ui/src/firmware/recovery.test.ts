// The two-stage flash and its waits, with the drive played by a script of answers and a virtual clock.
import { describe, expect, it, vi } from "vitest";
import {
  MAIN_FILE,
  pickRecoveryFiles,
  prepareRecovery,
  RESET_FILE,
  runRecoveryFromDrive,
  type PreparedRecovery,
  type RecoverySteps,
} from "./recovery";
import type { FirmwareManifest } from "./manifestTypes";
import { waitForUf2Drive, waitForUf2DriveGone } from "./uf2Drive";

const HASH_A = "a".repeat(64);
const HASH_B = "B".repeat(64);

function manifest(over: Partial<FirmwareManifest> = {}): FirmwareManifest {
  return {
    version: "2.4.0",
    capabilities: { settings_reset_auto_bootloader: true },
    files: [
      { name: RESET_FILE, sha256: HASH_A },
      { name: MAIN_FILE, sha256: HASH_B },
    ],
    ...over,
  };
}

describe("pickRecoveryFiles", () => {
  it.each([
    [
      "the capability as text",
      manifest({ capabilities: { settings_reset_auto_bootloader: "true" as unknown as boolean } }),
    ],
    ["the capability as 1", manifest({ capabilities: { settings_reset_auto_bootloader: 1 as unknown as boolean } })],
    ["no capabilities", manifest({ capabilities: undefined })],
    ["no reset image", manifest({ files: [{ name: MAIN_FILE, sha256: HASH_B }] })],
    [
      "a main image without a full hash",
      manifest({
        files: [
          { name: RESET_FILE, sha256: HASH_A },
          { name: MAIN_FILE, sha256: "b".repeat(63) },
        ],
      }),
    ],
  ])("gives nothing for %s", (_, m) => {
    expect(pickRecoveryFiles(m)).toBeNull();
  });

  it("takes the first entry of each name whose hash has 64 digits", () => {
    const m = manifest({
      files: [
        { name: "other.uf2", sha256: HASH_A },
        { name: MAIN_FILE, sha256: "c".repeat(63) },
        { name: MAIN_FILE, sha256: HASH_B },
        { name: RESET_FILE, sha256: HASH_A },
      ],
    });
    expect(pickRecoveryFiles(m)).toEqual({
      reset: { name: RESET_FILE, sha256: HASH_A },
      main: { name: MAIN_FILE, sha256: HASH_B },
    });
  });
});

describe("prepareRecovery", () => {
  it("downloads the reset image, then the main image, and checks both hashes", async () => {
    const order: string[] = [];
    const download = async (f: { name: string }) => (
      order.push(f.name),
      new Uint8Array([f.name === RESET_FILE ? 1 : 2])
    );
    const hash = async (b: Uint8Array) => (b[0] === 1 ? HASH_A : HASH_B.toLowerCase());
    const prepared = await prepareRecovery(manifest(), { download, hash });
    expect(order).toEqual([RESET_FILE, MAIN_FILE]);
    expect([...prepared.reset.data, ...prepared.main.data]).toEqual([1, 2]);
    await expect(prepareRecovery(manifest(), { download, hash: async () => HASH_A })).rejects.toThrow("hashMismatch");
    await expect(prepareRecovery(manifest({ capabilities: {} }), { download, hash })).rejects.toThrow(
      "resetUnavailable",
    );
  });
});

// A drive that is present or not at each call of the script; every step is recorded.
function drive(script: { gone?: boolean[]; drives?: (string | null)[]; writeFails?: boolean[] }) {
  const log: string[] = [];
  const gone = [...(script.gone ?? [])];
  const drives = [...(script.drives ?? [])];
  const fails = [...(script.writeFails ?? [])];
  const steps: RecoverySteps = {
    write: async (d, bytes) => {
      log.push(`write ${d} ${bytes[0]}`);
      if (fails.shift()) throw new Error("Input/output error");
    },
    waitGone: async (ms) => (log.push(`gone? ${ms}`), gone.shift() ?? false),
    waitDrive: async (ms) => (log.push(`drive? ${ms}`), drives.shift() ?? null),
    onStep: (s) => log.push(s),
  };
  return { log, steps };
}

const prepared: PreparedRecovery = {
  reset: { file: { name: RESET_FILE, sha256: HASH_A }, data: new Uint8Array([1]) },
  main: { file: { name: MAIN_FILE, sha256: HASH_B }, data: new Uint8Array([2]) },
};

describe("runRecoveryFromDrive", () => {
  it("writes the reset image, waits for the drive to go and come back, then writes the main image", async () => {
    const d = drive({ gone: [true, true], drives: ["/media/u/NRF52BOOT"] });
    expect(await runRecoveryFromDrive("/media/u/BOOT", prepared, d.steps)).toEqual({ writeUncertain: false });
    expect(d.log).toEqual([
      "resetting",
      "write /media/u/BOOT 1",
      "gone? 30000",
      "secondBootloader",
      "drive? 120000",
      "restoring",
      "write /media/u/NRF52BOOT 2",
      "gone? 30000",
    ]);
  });

  it("goes on after a rejected write when the drive still disappears, and reports the write as uncertain", async () => {
    const d = drive({ gone: [true, true], drives: ["/b"], writeFails: [true] });
    expect(await runRecoveryFromDrive("/b", prepared, d.steps)).toEqual({ writeUncertain: true });
  });

  it.each([
    ["the drive stays after the reset image", { gone: [false] }, "resetWriteFailed", 1],
    ["no second drive", { gone: [true], drives: [null] }, "noSecondDrive", 1],
    [
      "the drive stays after the main image",
      { gone: [true, false], drives: ["/b"], writeFails: [false, true] },
      "restoreWriteFailed",
      2,
    ],
  ])("fails when %s", async (_, script, message, writes) => {
    const d = drive(script);
    const failure = runRecoveryFromDrive("/b", prepared, d.steps);
    await expect(failure).rejects.toThrow(message);
    expect(d.log.filter((l) => l.startsWith("write")).length).toBe(writes);
    if (message === "restoreWriteFailed")
      await failure.catch((e: Error) => expect((e.cause as Error).message).toBe("Input/output error"));
  });
});

describe("the drive waits", () => {
  // Each pause moves the virtual clock on by its length.
  function clock() {
    let now = 0;
    return { now: () => now, pause: vi.fn(async (ms: number) => void (now += ms)) };
  }

  it("resolves at once when the first look already answers", async () => {
    const c = clock();
    const find = vi.fn(async () => null);
    expect(await waitForUf2DriveGone(30_000, { find, ...c })).toBe(true);
    expect(find).toHaveBeenCalledTimes(1);
    expect(c.pause).not.toHaveBeenCalled();
  });

  it("looks every 500 ms, ignores failed looks and gives up at the limit", async () => {
    const c = clock();
    const answers = [Promise.reject(new Error("busy")), Promise.resolve(null), Promise.resolve("/media/u/BOOT")];
    answers[0].catch(() => undefined);
    const find = vi.fn(() => answers.shift() ?? Promise.resolve(null));
    expect(await waitForUf2Drive(120_000, { find, ...c })).toBe("/media/u/BOOT");
    expect(c.now()).toBe(1000);

    const never = clock();
    const present = vi.fn(async () => "/media/u/BOOT");
    expect(await waitForUf2DriveGone(2_000, { find: present, ...never })).toBe(false);
    expect(present).toHaveBeenCalledTimes(4);
    expect(never.now()).toBe(2000);
  });
});
