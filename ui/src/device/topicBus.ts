// The page's in-process topic bus. Topics are exact strings; there is no replay for late subscribers.
import { useCallback, useEffect, useRef } from "react";

export type TopicHandler = (payload: unknown) => void | Promise<void>;

export class TopicEmitter {
  private readonly handlers = new Map<string, Set<TopicHandler>>();

  on(topic: string, handler: TopicHandler): () => void {
    let set = this.handlers.get(topic);
    if (!set) this.handlers.set(topic, (set = new Set()));
    set.add(handler);
    return () => this.off(topic, handler);
  }

  off(topic: string, handler: TopicHandler): void {
    const set = this.handlers.get(topic);
    if (!set) return;
    set.delete(handler);
    if (set.size === 0) this.handlers.delete(topic);
  }

  isSubscribed(topic: string, handler: TopicHandler): boolean {
    return this.handlers.get(topic)?.has(handler) ?? false;
  }

  /** Returns at once; delivers on a later turn to the handlers subscribed now and still subscribed then. */
  emit(topic: string, payload: unknown): void {
    const targets = [...(this.handlers.get(topic) ?? [])];
    if (targets.length === 0) return;
    setTimeout(() => {
      for (const handler of targets) {
        if (!this.isSubscribed(topic, handler)) continue;
        // Each handler runs on its own; one that throws or waits does not hold up the others.
        void Promise.resolve()
          .then(() => handler(payload))
          .catch((e) => console.error(`Handler of "${topic}" failed`, e));
      }
    }, 0);
  }
}

export const emitter = new TopicEmitter();

export function publish(topic: string, payload: unknown): void {
  emitter.emit(topic, payload);
}

/** Subscribes the calling component while it is mounted; the latest handler is always the one called. */
export function useSub<T = unknown>(topic: string, handler: (payload: T) => void | Promise<void>): () => void {
  const latest = useRef(handler);
  latest.current = handler;
  const unsubscribe = useRef<() => void>(() => undefined);

  useEffect(() => {
    const off = emitter.on(topic, (payload) => latest.current(payload as T));
    unsubscribe.current = off;
    return off;
  }, [topic]);

  return useCallback(() => unsubscribe.current(), []);
}
