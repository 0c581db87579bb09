// The keypad's macros: read while connected and unlocked, saved and deleted at once (not undoable).
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import {
  ConnectionContext,
  LockStateContext,
  call_rpc,
  core_LockState,
  macro_DeleteMacroResponse,
  macro_SetMacroResponse,
  type RpcConnection,
} from "../../device";
import { toUiState, uiToProto, type MacroListState, type UiMacro } from "./macroSteps";

export type MacroError = "macroLoadFailed" | "macroSaveFailed" | "macroDeleteFailed";

export interface Macros {
  state?: MacroListState;
  error?: MacroError;
  refresh: () => Promise<void>;
  saveMacro: (macro: UiMacro) => Promise<boolean>;
  deleteMacro: (id: number) => Promise<boolean>;
}

export function useMacros(): Macros {
  const { conn } = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const usable = conn && lockState === core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED ? conn : null;
  const [state, setState] = useState<MacroListState>();
  const [error, setError] = useState<MacroError>();
  // Only the newest read may store its result; a changed connection or lock state discards older ones.
  const readSequence = useRef(0);
  const current = useRef<RpcConnection | null>(usable);
  current.current = usable;

  const read = useCallback(async (target: RpcConnection | null) => {
    const sequence = ++readSequence.current;
    if (!target) return;
    try {
      const answer = await call_rpc(target, { macro: { getMacros: true } });
      const macros = answer.macro?.getMacros;
      if (!macros) throw new Error("No macro list in the answer");
      if (sequence !== readSequence.current) return;
      setState(toUiState(macros));
      setError(undefined);
    } catch (e) {
      if (sequence !== readSequence.current) return;
      console.error("Failed to read macros", e);
      setError("macroLoadFailed");
    }
  }, []);

  useEffect(() => {
    setState(undefined);
    setError(undefined);
    void read(usable);
    const sequence = readSequence;
    return () => void ++sequence.current;
  }, [usable, read]);

  const refresh = useCallback(() => read(current.current), [read]);

  const saveMacro = useCallback(
    async (macro: UiMacro) => {
      const target = current.current;
      if (!target) return false;
      try {
        const answer = await call_rpc(target, {
          macro: { setMacro: { id: macro.id, name: macro.name, steps: macro.steps.map(uiToProto) } },
        });
        const code = answer.macro?.setMacro;
        if (code === macro_SetMacroResponse.SET_MACRO_RESP_OK) {
          await read(target);
          return true;
        }
        console.error("Macro save refused", code);
      } catch (e) {
        console.error("Macro save failed", e);
      }
      setError("macroSaveFailed");
      return false;
    },
    [read],
  );

  const deleteMacro = useCallback(
    async (id: number) => {
      const target = current.current;
      if (!target) return false;
      try {
        const answer = await call_rpc(target, { macro: { deleteMacro: id } });
        const code = answer.macro?.deleteMacro;
        if (code === macro_DeleteMacroResponse.DELETE_MACRO_RESP_OK) {
          await read(target);
          return true;
        }
        console.error("Macro delete refused", code);
      } catch (e) {
        console.error("Macro delete failed", e);
      }
      setError("macroDeleteFailed");
      return false;
    },
    [read],
  );

  return { state, error, refresh, saveMacro, deleteMacro };
}
