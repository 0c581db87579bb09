// The slider's write: one request 300 ms after the last move, a failure shown for 4 s.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  SENSITIVITY_FAILURE_SHOWN_MS,
  SENSITIVITY_WRITE_DELAY_MS,
  withSensitivity,
  type KnobSensitivity,
} from "./useKnobSensitivity";

export interface SensitivitySlider {
  value: (layerId: number) => number;
  move: (layerId: number, value: number) => void;
  failed: boolean;
}

export function useSensitivitySlider({
  sensitivities,
  setSensitivities,
  setSensitivity,
}: KnobSensitivity): SensitivitySlider {
  const [failed, setFailed] = useState(false);
  const writeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const failureTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestList = useRef(sensitivities);
  latestList.current = sensitivities;

  useEffect(
    () => () => {
      clearTimeout(writeTimer.current);
      clearTimeout(failureTimer.current);
    },
    [],
  );

  const showFailure = useCallback(() => {
    clearTimeout(failureTimer.current);
    setFailed(true);
    failureTimer.current = setTimeout(() => setFailed(false), SENSITIVITY_FAILURE_SHOWN_MS);
  }, []);

  const move = useCallback(
    (layerId: number, value: number) => {
      const next = withSensitivity(latestList.current, layerId, value);
      latestList.current = next;
      setSensitivities(next);
      clearTimeout(writeTimer.current);
      writeTimer.current = setTimeout(() => {
        void setSensitivity(layerId, value).then((ok) => {
          if (!ok) showFailure();
        });
      }, SENSITIVITY_WRITE_DELAY_MS);
    },
    [setSensitivities, setSensitivity, showFailure],
  );

  const value = useCallback((layerId: number) => sensitivities?.[layerId] ?? 1, [sensitivities]);
  return { value, move, failed };
}
