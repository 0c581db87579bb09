// A fake keypad that answers the frame's requests from a table, for the frame's tests.
import { create_rpc_connection, type RpcConnection } from "../rpcConnection";
import { type DeepPartial, type Request, type RequestResponse } from "../generated/studio";
import { fakeKeypad, type FakeKeypad } from "./fakeKeypad";

export type Answerer = (
  request: Request,
) => DeepPartial<RequestResponse> | "silent" | { delayMs: number; answer: DeepPartial<RequestResponse> };

export const deviceInfo = (over: Record<string, unknown> = {}) => ({
  core: {
    getDeviceInfo: {
      name: "Zarvi Q.1",
      serialNumber: new Uint8Array([0x0a, 0xff]),
      version: "2.3.1",
      batteryLevel: 80,
      batteryValid: true,
      ...over,
    },
  },
});

/** Answers every request as `answerer` says, until the keypad ends. */
export function answeringKeypad(answerer: Answerer): FakeKeypad {
  const keypad = fakeKeypad();
  void (async () => {
    for (let seen = 0; ; seen++) {
      await keypad.received(seen + 1);
      const request = keypad.requests[seen];
      const reply = answerer(request);
      if (reply === "silent") continue;
      const send = (answer: DeepPartial<RequestResponse>) => {
        try {
          keypad.answer({ ...answer, requestId: request.requestId });
        } catch {
          // the client already went away
        }
      };
      if ("delayMs" in reply) setTimeout(() => send(reply.answer), reply.delayMs);
      else send(reply);
    }
  })();
  return keypad;
}

export function connectionTo(keypad: FakeKeypad): RpcConnection {
  return create_rpc_connection(keypad.transport);
}
