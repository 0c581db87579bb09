// The time the firmware update and the bootloader rescue wait by: the page's own timers, or a clock a
// test moves by hand.
import { createContext } from "react";

export interface DriveClock {
  now: () => number;
  pause: (ms: number) => Promise<void>;
}

export const REAL_DRIVE_CLOCK: DriveClock = {
  now: () => Date.now(),
  pause: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

export const DriveClockContext = createContext<DriveClock>(REAL_DRIVE_CLOCK);
