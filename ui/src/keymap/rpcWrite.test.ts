import { describe, expect, it, vi } from "vitest";
import { installQuietFakeTimers } from "../device/testSupport/quietFakeTimers";
import { rpcWrite } from "./rpcWrite";

installQuietFakeTimers();

describe("rpcWrite", () => {
  it.each([
    ["accepted at once", [1], 1, 1],
    ["accepted on the second try after a refusal", [0, 1], 1, 2],
    ["accepted on the second try after a failure", ["fail", 1], 1, 2],
    ["never accepted: the last answer", [0, 2], 2, 2],
  ])("%s", async (_what, answers, result, calls) => {
    const queue = [...answers];
    const send = vi.fn(async () => {
      const next = queue.shift();
      if (next === "fail") throw new Error("write timeout");
      return next as number;
    });
    const done = rpcWrite(send, (n) => n === 1);
    await vi.advanceTimersByTimeAsync(240);
    await expect(done).resolves.toBe(result);
    expect(send).toHaveBeenCalledTimes(calls);
  });

  it("raises a failure of the second try", async () => {
    const send = vi.fn(async () => {
      throw new Error("No response");
    });
    const done = rpcWrite(send, () => true);
    const seen = expect(done).rejects.toThrow("No response");
    await vi.advanceTimersByTimeAsync(120);
    await seen;
    expect(send).toHaveBeenCalledTimes(2);
  });
});
