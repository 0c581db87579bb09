// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { call_rpc } from "./callRpc";
import { FrameDecoder } from "./framing";
import { core_LockState, keymap_SetLayerBindingResponse, meta_ErrorConditions } from "./generated/studio";
import { listen_for_notifications } from "./notifications";
import { create_rpc_connection, type RpcConnection } from "./rpcConnection";
import { openPtyTransport, startSimulator, type RunningSimulator } from "./testSupport/keypadSim";
import { emitter } from "./topicBus";

const GET_INFO = { core: { getDeviceInfo: true } };
const GET_KEYMAP = { keymap: { getKeymap: true } };

let sim: RunningSimulator | undefined;
let transports: Array<ReturnType<typeof openPtyTransport>> = [];
let listening: AbortController | undefined;

afterEach(async () => {
  listening?.abort();
  transports.forEach((t) => t.abortController.abort());
  transports = [];
  await sim?.stop();
  sim = undefined;
  vi.restoreAllMocks();
});

async function connectTo(args: string[] = []) {
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  sim = await startSimulator(args);
  const transport = openPtyTransport(sim.ports[0]);
  transports.push(transport);
  const conn = create_rpc_connection(transport);
  return { conn, transport };
}

function collectTopic(topic: string) {
  const seen: unknown[] = [];
  const off = emitter.on(topic, (payload) => void seen.push(payload));
  return { seen, off };
}

function startNotifications(conn: RpcConnection) {
  listening = new AbortController();
  void listen_for_notifications(conn.notification_readable, listening.signal).catch(() => undefined);
}

/** Complete frames inside one chunk on its own. */
const framesIn = (chunk: Uint8Array) => {
  const decoder = new FrameDecoder();
  return [...chunk].filter((byte) => decoder.push(byte) !== undefined).length;
};

// Generous limits: the simulator is a separate process and CI machines may be busy.
vi.setConfig({ testTimeout: 30_000 });

const until = async (test: () => boolean, ms = 15_000) => {
  const deadline = Date.now() + ms;
  while (!test() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  return test();
};

describe("keypad simulator, stateful answers", () => {
  it("answers device info with bytes that need escaping, and a keymap with a knob", async () => {
    const { conn } = await connectTo();
    const info = (await call_rpc(conn, GET_INFO)).core?.getDeviceInfo;
    expect(info).toMatchObject({ name: "Zarvi Q.1", version: "2.3.1", batteryLevel: 87, batteryValid: true });
    expect([...info!.serialNumber]).toEqual([0x5a, 0x51, 0x31, 0x00, 0xab, 0xac, 0xad, 0x07]);
    const keymap = (await call_rpc(conn, GET_KEYMAP)).keymap?.getKeymap;
    expect(keymap?.layers.map((l) => l.id)).toEqual([0, 1, 2, 5]);
    expect(keymap?.layers.every((l) => l.bindings.length === 12 && l.sensorBindings.length === 1)).toBe(true);
    expect(keymap).toMatchObject({ sensorCount: 1, sensorPositions: [3], availableLayers: 4, maxLayerNameLength: 20 });
    const sensitivities = (await call_rpc(conn, { keymap: { getKnobSensitivity: {} } })).keymap?.getKnobSensitivity;
    expect(sensitivities?.sensitivities[5]).toBe(7);
  });

  it("tracks unsaved changes with notifications, and discards back to the saved keymap", async () => {
    const { conn } = await connectTo();
    startNotifications(conn);
    const unsaved = collectTopic("rpc_notification.keymap.unsavedChangesStatusChanged");
    const before = (await call_rpc(conn, GET_KEYMAP)).keymap!.getKeymap!.layers[1].bindings[0];
    const set = await call_rpc(conn, {
      keymap: {
        setLayerBinding: { layerId: 1, keyPosition: 0, binding: { behaviorId: 1, param1: 0x70004, param2: 0 } },
      },
    });
    expect(set.keymap?.setLayerBinding).toBe(keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK);
    expect((await call_rpc(conn, { keymap: { checkUnsavedChanges: true } })).keymap?.checkUnsavedChanges).toBe(true);
    expect((await call_rpc(conn, GET_KEYMAP)).keymap!.getKeymap!.layers[1].bindings[0].param1).toBe(0x70004);
    await call_rpc(conn, { keymap: { discardChanges: true } });
    expect((await call_rpc(conn, GET_KEYMAP)).keymap!.getKeymap!.layers[1].bindings[0]).toEqual(before);
    expect(await until(() => unsaved.seen.length === 2)).toBe(true);
    expect(unsaved.seen).toEqual([true, false]);
    unsaved.off();
  });

  it("refuses a binding the behaviour's parameters do not allow, and keeps macros and profile names", async () => {
    const { conn } = await connectTo();
    const bad = await call_rpc(conn, {
      keymap: { setLayerBinding: { layerId: 0, keyPosition: 0, binding: { behaviorId: 7, param1: 3, param2: 9 } } },
    });
    expect(bad.keymap?.setLayerBinding).toBe(keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_INVALID_PARAMETERS);
    const bt = (await call_rpc(conn, { behaviors: { getBehaviorDetails: { behaviorId: 7 } } })).behaviors
      ?.getBehaviorDetails;
    expect(bt?.metadata[1].param2[0]).toMatchObject({ name: "Profile", range: { min: 0, max: 3 } });
    await call_rpc(conn, { macro: { setMacro: { id: 5, name: "Hi", steps: [{ text: { text: "hello" } }] } } });
    const macros = (await call_rpc(conn, { macro: { getMacros: true } })).macro?.getMacros;
    expect(macros?.macros.map((m) => m.id)).toEqual([0, 2, 5]);
    await call_rpc(conn, { core: { setBleProfileName: { index: 2, name: "Office" } } });
    const profiles = (await call_rpc(conn, { core: { getBleProfiles: true } })).core?.getBleProfiles;
    expect(profiles).toMatchObject({ name1: "MacBook Pro", name3: "Office", bondedMask: 3 });
  });
});

describe("keypad simulator, lock state", () => {
  it("answers keymap requests of a locked keypad with UNLOCK_REQUIRED, and notifies the unlock", async () => {
    const { conn } = await connectTo(["--locked"]);
    startNotifications(conn);
    const lock = collectTopic("rpc_notification.core.lockStateChanged");
    const refused = await call_rpc(conn, GET_KEYMAP).catch((e) => e);
    expect(refused).toMatchObject({ message: "Meta error: 1", condition: meta_ErrorConditions.UNLOCK_REQUIRED });
    expect((await call_rpc(conn, { core: { getLockState: true } })).core?.getLockState).toBe(
      core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED,
    );
    await sim!.command("unlock");
    expect(await until(() => lock.seen.length === 1)).toBe(true);
    expect(lock.seen).toEqual([core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED]);
    expect((await call_rpc(conn, GET_KEYMAP)).keymap?.getKeymap?.layers).toHaveLength(4);
    lock.off();
  });

  it("sends nothing while no client holds the port, so a new connection sees no stale frames", async () => {
    const first = await connectTo();
    await call_rpc(first.conn, GET_INFO);
    first.transport.abortController.abort();
    expect(await until(() => sim!.stderr.includes("client detached"))).toBe(true);
    await sim!.command("lock");
    const second = openPtyTransport(sim!.ports[0]);
    transports.push(second);
    const conn = create_rpc_connection(second);
    startNotifications(conn);
    const lock = collectTopic("rpc_notification.core.lockStateChanged");
    expect((await call_rpc(conn, { core: { getLockState: true } })).core?.getLockState).toBe(0);
    await new Promise((r) => setTimeout(r, 300));
    expect(lock.seen).toEqual([]);
    expect(second.chunks.map((c) => c.length).reduce((a, b) => a + b, 0)).toBeLessThan(20);
    lock.off();
  });

  it("unlocks by itself with --unlock-after", async () => {
    const { conn } = await connectTo(["--locked", "--unlock-after", "0.5"]);
    startNotifications(conn);
    const lock = collectTopic("rpc_notification.core.lockStateChanged");
    expect(await until(() => lock.seen.length === 1)).toBe(true);
    expect(lock.seen).toEqual([1]);
    lock.off();
  });
});

describe("keypad simulator, faults", () => {
  const threeCalls = (conn: RpcConnection) =>
    Promise.all([
      call_rpc(conn, GET_INFO),
      call_rpc(conn, GET_KEYMAP),
      call_rpc(conn, { core: { getLockState: true } }),
    ]);

  it.each([
    ["--junk", ["--junk"]],
    ["--byte-writes", ["--byte-writes"]],
    ["--coalesce 3", ["--coalesce", "3"]],
    ["--oversized", ["--oversized"]],
  ])("the client still gets every answer with %s", async (_name, args) => {
    const { conn, transport } = await connectTo(args);
    const [info, keymap, lock] = await threeCalls(conn);
    expect(info.core?.getDeviceInfo?.name).toBe("Zarvi Q.1");
    expect(keymap.keymap?.getKeymap?.layers).toHaveLength(4);
    expect(lock.core?.getLockState).toBe(1);
    const warnings = vi.mocked(console.warn).mock.calls.map((c) => String(c[0]));
    if (args[0] === "--junk") expect(warnings).toContain("[framing] 忽略帧外字节 0x05，等待 SOF");
    if (args[0] === "--oversized") expect(warnings.filter((w) => w.includes("丢弃超长帧"))).toHaveLength(3);
    if (args[0] === "--byte-writes") expect(transport.chunks.filter((c) => c.length === 1).length).toBeGreaterThan(50);
    if (args[0] === "--coalesce") expect(Math.max(...transport.chunks.map(framesIn))).toBe(3);
  });

  it("holds the first answer with --slow-first", async () => {
    const { conn } = await connectTo(["--slow-first", "1.5"]);
    const started = Date.now();
    await call_rpc(conn, GET_INFO, { timeoutMs: 6000 });
    expect(Date.now() - started).toBeGreaterThanOrEqual(1400);
    // Held again, the second answer would take the whole 1.5 s too.
    const again = Date.now();
    await call_rpc(conn, GET_INFO);
    expect(Date.now() - again).toBeLessThan(1500);
  });

  it("drops answers with --drop-every, so the call times out while the next one is answered", async () => {
    const { conn } = await connectTo(["--drop-every", "2"]);
    await call_rpc(conn, GET_INFO);
    const dropped = call_rpc(conn, GET_INFO, {}).catch((e) => e);
    const third = call_rpc(conn, GET_KEYMAP);
    await expect(third).resolves.toMatchObject({ requestId: 2 });
    expect(await dropped).toMatchObject({ message: "RPC timeout" });
  }, 10000);

  it("rejects every waiting call with No response when the keypad hangs up", async () => {
    const { conn } = await connectTo(["--hangup-after", "3"]);
    await call_rpc(conn, GET_INFO);
    await call_rpc(conn, GET_INFO);
    const waiting = await Promise.all([0, 1, 2].map(() => call_rpc(conn, GET_INFO).catch((e) => e)));
    expect(waiting.map((e) => e.message)).toEqual(["No response", "No response", "No response"]);
  });

  it("goes silent and hangs up on a reboot into the bootloader", async () => {
    const { conn } = await connectTo();
    const reboot = await call_rpc(conn, { core: { rebootToBootloader: true } }).catch((e) => e);
    expect(reboot.message).toBe("No response");
  });

  it("hangs up on the control command with calls pending", async () => {
    const { conn } = await connectTo(["--slow-first", "5"]);
    const pending = call_rpc(conn, GET_INFO).catch((e) => e);
    await new Promise((r) => setTimeout(r, 300));
    sim!.process.stdin.write("hangup\n");
    expect((await pending).message).toBe("No response");
  });
});

describe("keypad simulator, monitor port", () => {
  it("answers PONG on the monitor port and stays silent on the studio port", async () => {
    for (const level of ["debug", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
    sim = await startSimulator(["--monitor-port"]);
    const [studio, monitor] = sim.ports.map((p) => openPtyTransport(p));
    transports.push(studio, monitor);
    const received = { studio: "", monitor: "" };
    for (const [name, t] of [
      ["studio", studio],
      ["monitor", monitor],
    ] as const) {
      void t.readable
        .pipeTo(new WritableStream({ write: (c) => void (received[name] += Buffer.from(c).toString()) }))
        .catch(() => undefined);
      const w = t.writable.getWriter();
      await w.write(new TextEncoder().encode("PING\n"));
      w.releaseLock();
    }
    expect(await until(() => received.monitor.includes("PONG"))).toBe(true);
    await new Promise((r) => setTimeout(r, 500));
    expect(received.studio).toBe("");
  });
});
