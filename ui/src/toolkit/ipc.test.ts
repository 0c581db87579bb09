// The page's side of the command channel: what a command's arguments become on the shell's bridge.
import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "./ipc";

type Sent = { name: string; body: string | Uint8Array; byteFields?: Record<string, Uint8Array> };

function recordingBridge(): Sent[] {
  const sent: Sent[] = [];
  window.__LV_IPC__ = {
    label: "main",
    on: () => () => undefined,
    send: async (name, body, byteFields) => {
      sent.push({ name, body, byteFields });
      return "[true,null]";
    },
  };
  return sent;
}

afterEach(() => {
  delete window.__LV_IPC__;
});

describe("invoke", () => {
  it("sends a byte array argument as bytes beside the other arguments' JSON", async () => {
    const sent = recordingBridge();
    const image = new Uint8Array(3 << 20).fill(0xa5);
    await invoke("write_uf2_to_drive", { drive: "/media/u/LUMIBOOT", data: image, sha256: "ab" });
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0].body as string)).toEqual({ drive: "/media/u/LUMIBOOT", sha256: "ab" });
    expect(sent[0].byteFields?.data).toBe(image);
  });

  it.each([
    ["JSON arguments alone", { port: "/dev/ttyACM0" }, JSON.stringify({ port: "/dev/ttyACM0" })],
    ["no arguments", undefined, "{}"],
  ])("sends %s as JSON text without byte fields", async (_what, args, body) => {
    const sent = recordingBridge();
    await invoke("x", args);
    expect(sent[0]).toEqual({ name: "x", body, byteFields: undefined });
  });

  it("sends a whole byte body as it is", async () => {
    const sent = recordingBridge();
    const frame = new Uint8Array([1, 2, 3]);
    await invoke("transport_send_data", frame);
    expect(sent[0].body).toBe(frame);
    expect(sent[0].byteFields).toBeUndefined();
  });
});
