import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { MOTION, play, settled } from "../motion";
import { blurBeneath, unblurBeneath } from "./blurBeneath";

const CLOSING_MARK = "lvClosing";

const ENTER: Keyframe[] = [
  { opacity: 0, transform: "translateY(8px) scale(0.97)" },
  { opacity: 1, transform: "none" },
];
const EXIT: Keyframe[] = [
  { opacity: 1, transform: "none" },
  { opacity: 0, transform: "translateY(6px) scale(0.98)" },
];

function openAnimated(dialog: HTMLDialogElement): void {
  for (const old of dialog.getAnimations?.() ?? []) old.cancel();
  dialog.showModal();
  blurBeneath(dialog);
  play(dialog, ENTER, { duration: MOTION.slow, easing: MOTION.easeOut });
}

/** Plays the exit and then closes; a request made while the exit runs is ignored. */
export async function closeAnimated(dialog: HTMLDialogElement): Promise<void> {
  if (!dialog.open || dialog.dataset[CLOSING_MARK] !== undefined) return;
  dialog.dataset[CLOSING_MARK] = "true";
  // The blur goes as the dialog starts to leave, and its dim fades with it (app.css): a page that changes
  // under a leaving dialog, as the editor does when the connect dialog goes, is not filtered again.
  unblurBeneath(dialog);
  const exit = play(dialog, EXIT, { duration: MOTION.fast, easing: MOTION.easeIn });
  await settled(exit);
  delete dialog.dataset[CLOSING_MARK];
  dialog.close();
  exit?.cancel();
}

function pressedOnBackdrop(dialog: HTMLDialogElement, event: MouseEvent): boolean {
  if (event.target !== dialog || !dialog.open) return false;
  const box = dialog.getBoundingClientRect();
  return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
}

export interface ModalRefOptions {
  open: boolean;
  /** A press on the backdrop closes the dialog. */
  closeOnOutside: boolean;
  /** Exactly false refuses every close by the user. */
  userClosable?: boolean;
}

/** Opens and closes the dialog element that GenericModal renders, following `open`. */
export function useModalRef({
  open,
  closeOnOutside,
  userClosable,
}: ModalRefOptions): RefObject<HTMLDialogElement | null> {
  const ref = useRef<HTMLDialogElement | null>(null);
  const closable = userClosable !== false;

  // Before the frame is drawn, so that the page drawn in the same update is never drawn under a blur that
  // is going anyway.
  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) openAnimated(dialog);
    else if (!open) void closeAnimated(dialog);
  }, [open]);

  // A dialog that goes away while open fires no close event.
  useEffect(() => {
    const dialog = ref.current;
    return () => {
      if (dialog) unblurBeneath(dialog);
    };
  }, []);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;

    const onCancel = (event: Event) => {
      event.preventDefault();
      if (closable) void closeAnimated(dialog);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !dialog.open) return;
      // Cancelling the key press keeps the browser from turning repeated Escapes into a forced close.
      event.preventDefault();
      if (!closable) return;
      event.stopPropagation();
      void closeAnimated(dialog);
    };
    const onMouseDown = (event: MouseEvent) => {
      if (closable && closeOnOutside && pressedOnBackdrop(dialog, event)) void closeAnimated(dialog);
    };

    dialog.addEventListener("cancel", onCancel);
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("mousedown", onMouseDown);
    return () => {
      dialog.removeEventListener("cancel", onCancel);
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("mousedown", onMouseDown);
    };
  }, [open, closeOnOutside, closable]);

  return ref;
}
