// The keypad's physical layouts and its active layout index.
import { useEffect, useState } from "react";
import { call_rpc, type keymap_PhysicalLayout } from "../../device";
import { useUnlockedConnection, withRetries } from "../unlocked-connection";

export interface Layouts {
  layouts: keymap_PhysicalLayout[] | undefined;
  activeIndex: number;
}

const NONE: Layouts = { layouts: undefined, activeIndex: 0 };

export function useLayouts(): Layouts {
  const { key, conn } = useUnlockedConnection();
  const [layouts, setLayouts] = useState<Layouts>(NONE);
  useEffect(() => {
    setLayouts(NONE);
    if (!conn) return;
    let current = true;
    withRetries(async () => {
      const answer = (await call_rpc(conn, { keymap: { getPhysicalLayouts: true } })).keymap?.getPhysicalLayouts;
      if (!answer) throw new Error("No physical layouts in the answer");
      return answer;
    }).then(
      (answer) => current && setLayouts({ layouts: answer.layouts, activeIndex: answer.activeLayoutIndex }),
      (error) => console.error("Failed to read the physical layouts", error),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, key);
  return layouts;
}
