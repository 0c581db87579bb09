// The back end's side of the command and event channel, in-process, for the transport tests.
import { openPtyPort, type PtyPort } from "./ptyPort";

type Handler = (event: { event: string; payload: unknown }) => unknown;
type Command = (args: unknown) => unknown;

export class FakeBackend {
  readonly calls: Array<[string, unknown]> = [];
  readonly commands = new Map<string, Command>();
  private readonly listeners = new Map<string, Set<Handler>>();

  invoke = async (cmd: string, args?: unknown): Promise<unknown> => {
    this.calls.push([cmd, args]);
    const command = this.commands.get(cmd);
    if (!command) throw `Command ${cmd} not found`;
    return command(args);
  };

  listen = async (event: string, handler: Handler): Promise<() => void> => {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set!.delete(handler);
  };

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Settles once every handler's own promise has, as the shell's delivery does. */
  emit(event: string, payload: unknown): Promise<void> {
    const taking = [...(this.listeners.get(event) ?? [])].map((handler) => handler({ event, payload }));
    return Promise.all(taking).then(() => undefined);
  }

  /** Serves serial_connect, transport_send_data and transport_close from a real port, as the back end does. */
  relayTo(path: string): void {
    let nextId = 1;
    let current: { id: number; port: PtyPort } | undefined;
    const clear = (emit: boolean) => {
      if (!current) return;
      const { id, port } = current;
      current = undefined;
      port.close();
      if (emit) this.emit("connection_disconnected", { connectionId: id });
    };
    this.commands.set("serial_connect", () => {
      clear(false);
      const port = openPtyPort(path);
      const id = nextId++;
      current = { id, port };
      port.input.on("data", (data: Buffer) => {
        for (let i = 0; i < data.length; i += 1024) {
          this.emit("connection_data", { connectionId: id, data: [...data.subarray(i, i + 1024)] });
        }
      });
      const ended = () => current?.id === id && clear(true);
      port.input.on("error", ended);
      port.input.on("end", ended);
      return id;
    });
    this.commands.set("transport_send_data", (body) => {
      const bytes = body as Uint8Array;
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      const id = view.getUint32(0, true) + view.getUint32(4, true) * 2 ** 32;
      if (bytes.length < 8 || !current || current.id !== id) throw null;
      const payload = bytes.subarray(8);
      if (payload.length === 0) return null;
      return current.port.write(payload).then(
        () => null,
        () => Promise.reject(null),
      );
    });
    this.commands.set("transport_close", (args) => {
      const wanted = (args as { connectionId?: number } | undefined)?.connectionId;
      if (wanted === undefined || wanted === current?.id) clear(true);
      return null;
    });
  }
}
