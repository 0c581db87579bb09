// @vitest-environment node
// The temporary bootloader key on the simulated keypad: bound, checked by reading back, put back.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { call_rpc, create_rpc_connection, type RpcConnection } from "../device";
import { openPtyTransport, startSimulator, type RunningSimulator } from "../device/testSupport/keypadSim";
import { bindBootloaderKey, restoreBootloaderKey } from "./bootloaderKey";

let sim: RunningSimulator;
let transport: ReturnType<typeof openPtyTransport>;
let conn: RpcConnection;

// The simulator starts inside the test, whose time limit allows for a busy machine.
async function start() {
  sim = await startSimulator();
  transport = openPtyTransport(sim.ports[0]);
  conn = create_rpc_connection(transport);
}

beforeEach(() => {
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});

afterEach(async () => {
  transport.abortController.abort();
  await sim.stop();
  vi.restoreAllMocks();
});

const knobKey = async () =>
  (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap!.getKeymap!.layers.find((l) => l.id === 0)!
    .bindings[0];

it(
  "binds Bootloader to the main layer's knob key until it is put back, without saving",
  { timeout: 30_000 },
  async () => {
    await start();
    const before = await knobKey();
    const bound = await bindBootloaderKey(conn);
    expect(bound).toEqual({ ok: true, key: { layerId: 0, keyPosition: 0, original: before } });
    expect((await knobKey()).behaviorId).toBe(20);
    if (bound.ok) await restoreBootloaderKey(conn, bound.key);
    expect(await knobKey()).toEqual(before);

    expect(await bindBootloaderKey({} as RpcConnection)).toEqual({ ok: false, reason: "RPC_ERROR" });
  },
);
