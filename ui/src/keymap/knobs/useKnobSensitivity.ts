// Knob sensitivity per layer id, read once per connection and lock state, written without undo.
import { useCallback, useEffect, useState } from "react";
import { call_rpc, keymap_SetKnobSensitivityResponse } from "../../device";
import { useUnlockedConnection } from "../unlockedConnection";

export interface KnobSensitivity {
  sensitivities: number[] | undefined;
  setSensitivities: (list: number[] | undefined) => void;
  setSensitivity: (layerId: number, value: number) => Promise<boolean>;
}

export function useKnobSensitivity(): KnobSensitivity {
  const { key, conn } = useUnlockedConnection();
  const [sensitivities, setSensitivities] = useState<number[] | undefined>(undefined);

  useEffect(() => {
    setSensitivities(undefined);
    if (!conn) return;
    let current = true;
    call_rpc(conn, { keymap: { getKnobSensitivity: {} } }).then(
      (answer) => {
        const list = answer.keymap?.getKnobSensitivity?.sensitivities;
        if (!list || list.length === 0) console.error("Knob sensitivity read failed:", answer);
        else if (current) setSensitivities(list);
      },
      (error) => console.error("Knob sensitivity read failed:", error),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, key);

  const setSensitivity = useCallback(
    async (layerId: number, sensitivity: number) => {
      if (!conn) return false;
      try {
        const answer = await call_rpc(conn, { keymap: { setKnobSensitivity: { layerId, sensitivity } } });
        return answer.keymap?.setKnobSensitivity === keymap_SetKnobSensitivityResponse.SET_KNOB_SENSITIVITY_RESP_OK;
      } catch (error) {
        console.error("Knob sensitivity write failed", error);
        return false;
      }
    },
    [conn],
  );

  return { sensitivities, setSensitivities, setSensitivity };
}

export const SENSITIVITY_WRITE_DELAY_MS = 300;
export const SENSITIVITY_FAILURE_SHOWN_MS = 4000;

/** The list with one layer id's entry set; a missing list becomes a new one (other entries read as 1). */
export function withSensitivity(list: number[] | undefined, layerId: number, value: number): number[] {
  const next = [...(list ?? [])];
  for (let i = next.length; i < layerId; i++) next.push(1);
  next[layerId] = value;
  return next;
}
