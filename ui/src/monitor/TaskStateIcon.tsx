// One task slot's state as a small icon; the text for it comes from TASK_STATE_KEYS.
import { Check, Circle, Minus, Play, X, type LucideIcon } from "lucide-react";
import type { TaskState } from "./liveData";

export const TASK_STATE_KEYS = [
  "taskStateIdle",
  "taskStateRunning",
  "taskStateDone",
  "taskStateOffline",
  "taskStateNone",
] as const;

const ICONS: { icon: LucideIcon; tone: string }[] = [
  { icon: Circle, tone: "text-base-content/40" },
  { icon: Play, tone: "text-primary" },
  { icon: Check, tone: "text-success" },
  { icon: X, tone: "text-base-content/30" },
  { icon: Minus, tone: "text-base-content/20" },
];

export function TaskStateIcon({
  state,
  size = 14,
  className = "",
}: {
  state: TaskState;
  size?: number;
  className?: string;
}) {
  const { icon: Icon, tone } = ICONS[state] ?? ICONS[4];
  return <Icon aria-hidden="true" size={size} strokeWidth={2} className={`${tone} ${className}`} data-state={state} />;
}
