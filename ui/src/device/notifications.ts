// Publishes every keypad notification on "rpc_notification" and on its group.field topic.
import type { Notification } from "./generated/studio";
import { publish } from "./topicBus";

export const NOTIFICATION_TOPIC = "rpc_notification";

type GroupName = "core" | "keymap";
// Group order decides which topic a notification that carries both groups gets.
const GROUP_FIELDS: ReadonlyArray<[GroupName, string[]]> = [
  ["core", ["lockStateChanged"]],
  ["keymap", ["unsavedChangesStatusChanged"]],
];

/** The group.field topic and value of a notification, or nothing when it carries no known field. */
export function notificationTopic(notification: Notification): { topic: string; value: unknown } | undefined {
  for (const [group, fields] of GROUP_FIELDS) {
    const body = notification[group] as Record<string, unknown> | undefined;
    if (body === undefined) continue;
    const field = fields.find((name) => body[name] !== undefined);
    if (field === undefined) return undefined;
    return { topic: `${NOTIFICATION_TOPIC}.${group}.${field}`, value: body[field] };
  }
  return undefined;
}

export async function listen_for_notifications(
  readable: ReadableStream<Notification>,
  signal: AbortSignal,
): Promise<void> {
  const reader = readable.getReader();
  const onAbort = () => {
    void reader.cancel(signal.reason).catch(() => undefined);
    reader.releaseLock();
  };
  signal.addEventListener("abort", onAbort, { once: true });

  try {
    while (!signal.aborted) {
      const { value, done } = await reader.read();
      if (done) break;
      if (!value) continue;
      console.debug("Notification", value);
      publish(NOTIFICATION_TOPIC, value);
      const specific = notificationTopic(value);
      if (specific) publish(specific.topic, specific.value);
    }
  } catch (e) {
    signal.removeEventListener("abort", onAbort);
    releaseQuietly(reader);
    throw e;
  }
  signal.removeEventListener("abort", onAbort);
  releaseQuietly(reader);
  await readable.cancel().catch(() => undefined);
}

function releaseQuietly(reader: ReadableStreamDefaultReader<unknown>): void {
  try {
    reader.releaseLock();
  } catch {
    // already released by the abort handler
  }
}
