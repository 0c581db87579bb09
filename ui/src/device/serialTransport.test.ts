// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { call_rpc } from "./callRpc";
import { create_rpc_connection } from "./rpcConnection";
import { connect, sendDataBody } from "./serialTransport";
import { FakeBackend } from "./testSupport/fakeBackend";
import { startSimulator, type RunningSimulator } from "./testSupport/keypadSim";
import { hex } from "./testSupport/streams";

const backend = vi.hoisted(() => ({
  current: undefined as unknown as import("./testSupport/fakeBackend").FakeBackend,
}));
vi.mock("../toolkit/ipc", () => ({
  invoke: (cmd: string, args?: unknown) => backend.current.invoke(cmd, args),
  listen: (event: string, handler: never) => backend.current.listen(event, handler),
  isInApp: () => true,
}));

const ROW = { label: "Studio 改键口", id: "/dev/ttyACM0", kind: "studio", busyReason: null, connected: false };

let fake: FakeBackend;
beforeEach(() => {
  fake = backend.current = new FakeBackend();
  fake.commands.set("transport_close", () => null);
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

async function readAll(readable: ReadableStream<Uint8Array>): Promise<string[]> {
  const chunks: string[] = [];
  await readable.pipeTo(new WritableStream({ write: (c) => void chunks.push(hex(c)) }));
  return chunks;
}

describe("sendDataBody", () => {
  it.each([
    [1, "01 00 00 00 00 00 00 00 aa bb"],
    [2 ** 32 + 5, "05 00 00 00 01 00 00 00 aa bb"],
  ])("puts connection id %i little-endian before the chunk", (id, body) => {
    expect(hex(sendDataBody(id, Uint8Array.of(0xaa, 0xbb)))).toBe(body);
  });

  it("still sends the 8 id bytes for an empty chunk", () => {
    expect(hex(sendDataBody(7, new Uint8Array(0)))).toBe("07 00 00 00 00 00 00 00");
  });
});

describe("serial transport over the command channel", () => {
  it("closes any old connection first, then connects with the row itself", async () => {
    fake.commands.set("serial_connect", () => 3);
    const transport = await connect(ROW);
    expect(fake.calls.slice(0, 2)).toEqual([
      ["transport_close", undefined],
      ["serial_connect", ROW],
    ]);
    expect(transport.label).toBe("Studio 改键口");
    transport.abortController.abort();
  });

  it.each([
    ["an answer of 0", () => 0, "Failed to connect"],
    ["no answer", () => null, "Failed to connect"],
    [
      "the back end's text",
      () => Promise.reject("串口打开失败：Device or resource busy"),
      "串口打开失败：Device or resource busy",
    ],
  ])("fails with %s and stops listening", async (_name, answer, text) => {
    fake.commands.set("serial_connect", answer);
    await expect(connect(ROW)).rejects.toThrow(text);
    expect(fake.listenerCount("connection_data")).toBe(0);
    expect(fake.listenerCount("connection_disconnected")).toBe(0);
  });

  it("keeps bytes the keypad sent before serial_connect answered, and ignores other connections", async () => {
    fake.commands.set("serial_connect", () => {
      fake.emit("connection_data", { connectionId: 9, data: [0x01] });
      fake.emit("connection_data", { connectionId: 4, data: [0xab, 0x02] });
      return 9;
    });
    const transport = await connect(ROW);
    fake.emit("connection_data", { connectionId: 4, data: [0xff] });
    fake.emit("connection_data", { connectionId: 9, data: [0x03, 0x04] });
    fake.emit("connection_disconnected", { connectionId: 4 });
    fake.emit("connection_disconnected", { connectionId: 9 });
    expect(await readAll(transport.readable)).toEqual(["01", "03 04"]);
    expect(fake.listenerCount("connection_data")).toBe(0);
  });

  it("takes a data event at once while the stream has room, else once the page reads", async () => {
    fake.commands.set("serial_connect", () => 3);
    const transport = await connect(ROW);
    for (let i = 0; i < 15; i++) await fake.emit("connection_data", { connectionId: 3, data: [i] });
    let lastTaken = false;
    const last = fake.emit("connection_data", { connectionId: 3, data: [15] }).then(() => {
      lastTaken = true;
    });
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(lastTaken).toBe(false);
    const reader = transport.readable.getReader();
    expect(hex((await reader.read()).value!)).toBe("00");
    await last;
    expect(lastTaken).toBe(true);
    transport.abortController.abort();
  });

  it("sends one transport_send_data per chunk, each after the previous answered", async () => {
    fake.commands.set("serial_connect", () => 2 ** 32 + 5);
    let release!: () => void;
    const sends: string[] = [];
    fake.commands.set("transport_send_data", (body) => {
      sends.push(hex(body as Uint8Array));
      return sends.length === 1 ? new Promise((r) => (release = () => r(null))) : null;
    });
    const transport = await connect(ROW);
    const writer = transport.writable.getWriter();
    const first = writer.write(Uint8Array.of(0xab));
    const second = writer.write(new Uint8Array(0));
    await vi.waitFor(() => expect(sends).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 10));
    expect(sends).toEqual(["05 00 00 00 01 00 00 00 ab"]);
    release();
    await Promise.all([first, second]);
    expect(sends).toEqual(["05 00 00 00 01 00 00 00 ab", "05 00 00 00 01 00 00 00"]);
    transport.abortController.abort();
  });

  it("fails the sink with an error when the back end refuses a send", async () => {
    fake.commands.set("serial_connect", () => 1);
    fake.commands.set("transport_send_data", () => Promise.reject(null));
    const transport = await connect(ROW);
    await expect(transport.writable.getWriter().write(Uint8Array.of(1))).rejects.toThrow("transport_send_data refused");
  });

  it("on abort stops listening, closes its own connection in the back end and ends readable", async () => {
    fake.commands.set("serial_connect", () => 6);
    const transport = await connect(ROW);
    fake.emit("connection_data", { connectionId: 6, data: [0x10] });
    transport.abortController.abort();
    expect(await readAll(transport.readable)).toEqual(["10"]);
    expect(fake.calls.at(-1)).toEqual(["transport_close", { connectionId: 6 }]);
    expect(fake.listenerCount("connection_data")).toBe(0);
  });
});

describe("serial transport relayed to the keypad simulator", () => {
  let sim: RunningSimulator;
  afterEach(() => sim.stop());

  it("carries calls, and a hang-up rejects pending calls with No response, after which it connects again", async () => {
    sim = await startSimulator(["--hangup-after", "3"]);
    fake.relayTo(sim.ports[0]);
    const conn = create_rpc_connection(await connect(ROW));
    const info = await call_rpc(conn, { core: { getDeviceInfo: true } });
    expect(info.core?.getDeviceInfo?.name).toBe("Zarvi Q.1");

    const again = create_rpc_connection(await connect(ROW));
    const keymap = await call_rpc(again, { keymap: { getKeymap: true } });
    expect(keymap.keymap?.getKeymap?.layers).toHaveLength(4);
    // the second connect closed the first connection, whose stream then ended
    // and no answer can reach it any more: the back end refuses its sends
    await expect(call_rpc(conn, { core: { getDeviceInfo: true } }, {})).rejects.toThrow("RPC timeout");
    expect(fake.calls.filter(([cmd]) => cmd === "transport_close").at(-1)).toEqual([
      "transport_close",
      { connectionId: 1 },
    ]);

    // the keypad's third request makes it hang up without answering
    const pending = [0, 1].map(() => call_rpc(again, { core: { getDeviceInfo: true } }).catch((e) => e.message));
    expect(await Promise.all(pending)).toEqual(["No response", "No response"]);
  }, 15000);
});
