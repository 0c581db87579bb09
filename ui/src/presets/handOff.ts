// After an apply, a small pill with the layer's name flies from the preset card to the new layer's row.
import { prefersReducedMotion, play, settled } from "../toolkit/motion";
import { waitForElement } from "../toolkit/waitForElement";

const ROW_WAIT_MS = 600;
const SCROLL_SETTLE_MS = 260;
const FLIGHT_MS = 900;
const DIP_MS = 600;

const centre = (element: Element) => {
  const box = element.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
};

export async function playHandOff(card: HTMLElement | null, layerId: number, name: string): Promise<void> {
  if (!card || prefersReducedMotion()) return;
  const row = await waitForElement(`[data-layer-id="${layerId}"]`, ROW_WAIT_MS);
  if (!row) return;
  row.scrollIntoView({ block: "nearest" });
  await new Promise((resolve) => setTimeout(resolve, SCROLL_SETTLE_MS));
  const from = centre(card);
  const to = centre(row);
  const pill = document.createElement("div");
  pill.textContent = name;
  pill.setAttribute("aria-hidden", "true");
  pill.dataset.testid = "preset-hand-off";
  pill.className =
    "pointer-events-none fixed top-0 left-0 z-50 rounded-full bg-primary px-3 py-1 text-xs font-medium text-primary-content shadow-lg";
  document.body.append(pill);
  const at = (share: number) =>
    `translate(${from.x + (to.x - from.x) * share}px, ${from.y + (to.y - from.y) * share}px) translate(-50%, -50%)`;
  play(card, [{ transform: "scale(1)" }, { transform: "scale(0.985)" }, { transform: "scale(1)" }], {
    duration: DIP_MS,
    fill: "none",
  });
  const flight = play(
    pill,
    [
      { transform: at(0), opacity: 0, offset: 0 },
      { transform: at(0.1), opacity: 1, offset: 0.22 },
      { transform: at(0.86), opacity: 1, offset: 0.7 },
      { transform: at(1), opacity: 1, offset: 0.9 },
      { transform: at(1), opacity: 0, offset: 1 },
    ],
    { duration: FLIGHT_MS },
  );
  await settled(flight);
  pill.remove();
}
