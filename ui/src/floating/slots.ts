// What each of the capsule's four task slots shows, from the monitor's live data.

export const SLOT_COUNT = 4;

/** Task slot states as the monitor reports them. */
export const TaskState = { Idle: 0, Running: 1, Done: 2, Offline: 3, None: 4 } as const;
export type TaskState = (typeof TaskState)[keyof typeof TaskState];

/** The part of the monitor's live answer the slots read. */
export interface SlotSource {
  mode: string;
  win: number;
  states: readonly number[];
}

export function slotsInUse(live: SlotSource | null): number {
  if (!live || live.mode === "off") return 0;
  return Math.min(Math.max(Math.floor(live.win), 0), SLOT_COUNT);
}

/** A failed fetch shows every slot offline; an unused slot shows none; a state the monitor should not send, offline. */
export function slotState(slot: number, live: SlotSource | null, liveFailed: boolean): TaskState {
  if (liveFailed) return TaskState.Offline;
  if (slot >= slotsInUse(live)) return TaskState.None;
  const state = live!.states[slot];
  return Number.isInteger(state) && state >= 0 && state <= 4 ? (state as TaskState) : TaskState.Offline;
}
