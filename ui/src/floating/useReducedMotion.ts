import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../toolkit/motion";

const QUERY = "(prefers-reduced-motion: reduce)";

/** Whether the user asked for less motion, followed live. */
export function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(prefersReducedMotion);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(QUERY);
    const onChange = () => setReduced(query.matches);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return reduced;
}
