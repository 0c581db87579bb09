// A keypad simulator's port as the back end holds it: read through a tty stream, written with single writes.
import { closeSync, constants, openSync, write } from "node:fs";
import { ReadStream } from "node:tty";

export interface PtyPort {
  input: ReadStream;
  /** One write of the whole chunk; fails once the port is closed. */
  write(bytes: Uint8Array): Promise<void>;
  close(): void;
}

export function openPtyPort(path: string): PtyPort {
  const readFd = openSync(path, constants.O_RDWR | constants.O_NOCTTY);
  const writeFd = openSync(path, constants.O_RDWR | constants.O_NOCTTY);
  const input = new ReadStream(readFd);
  let closed = false;
  let writing = 0;

  const closeFd = (fd: number) => {
    try {
      closeSync(fd);
    } catch {
      // the port went away with its keypad
    }
  };
  // A write runs on a pool thread: closing its descriptor under it would let the number be reused by
  // another test's pipe, and the bytes land there.
  const closeWriterWhenIdle = () => {
    if (closed && writing === 0) closeFd(writeFd);
  };

  return {
    input,
    write: (bytes) =>
      new Promise<void>((ok, fail) => {
        if (closed) return fail(new Error("port closed"));
        writing++;
        write(writeFd, bytes, (err) => {
          writing--;
          closeWriterWhenIdle();
          if (err) fail(err);
          else ok();
        });
      }),
    close: () => {
      if (closed) return;
      closed = true;
      // The tty stream reads through a descriptor of its own; the one it was given stays ours to close.
      input.destroy();
      closeFd(readFd);
      closeWriterWhenIdle();
    },
  };
}
