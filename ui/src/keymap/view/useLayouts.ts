// The keypad's physical layouts and its active layout index.
import { useEffect, useState } from "react";
import { call_rpc, type keymap_PhysicalLayout } from "../../device";
import { useUnlockedConnection, withRetries } from "../unlockedConnection";

export interface Layouts {
  layouts: keymap_PhysicalLayout[] | undefined;
  activeIndex: number;
  /** False while a read is on its way, so the fallback is not drawn before the keypad's own layout. */
  settled: boolean;
}

const NONE: Layouts = { layouts: undefined, activeIndex: 0, settled: true };

export function useLayouts(): Layouts {
  const { key, conn } = useUnlockedConnection();
  const [layouts, setLayouts] = useState<Layouts>(NONE);
  useEffect(() => {
    if (!conn) {
      setLayouts(NONE);
      return;
    }
    setLayouts({ ...NONE, settled: false });
    let current = true;
    withRetries(async () => {
      const answer = (await call_rpc(conn, { keymap: { getPhysicalLayouts: true } })).keymap?.getPhysicalLayouts;
      if (!answer) throw new Error("No physical layouts in the answer");
      return answer;
    }).then(
      (answer) =>
        current && setLayouts({ layouts: answer.layouts, activeIndex: answer.activeLayoutIndex, settled: true }),
      (error) => {
        console.error("Failed to read the physical layouts", error);
        if (current) setLayouts(NONE);
      },
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, key);
  return layouts;
}
