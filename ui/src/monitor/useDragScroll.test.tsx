import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { useDragScroll } from "./useDragScroll";

afterEach(cleanup);

function Strip({ onPress }: { onPress: () => void }) {
  const drag = useDragScroll<HTMLDivElement>();
  return (
    <div data-testid="strip" {...drag}>
      <button type="button" onClick={onPress}>
        agent
      </button>
    </div>
  );
}

it.each([
  [4, 1, 50],
  [6, 0, 44],
])("a mouse drag of %i pixels presses %i times and leaves the strip scrolled to %i", (distance, presses, scrolled) => {
  const onPress = vi.fn();
  render(<Strip onPress={onPress} />);
  const strip = screen.getByTestId("strip");
  const button = screen.getByRole("button");
  strip.scrollLeft = 50;
  const at = (clientX: number) => ({ pointerId: 1, pointerType: "mouse", button: 0, clientX });
  fireEvent.pointerDown(button, at(100));
  fireEvent.pointerMove(button, at(100 + distance));
  fireEvent.pointerUp(button, at(100 + distance));
  fireEvent.click(button);
  expect(onPress).toHaveBeenCalledTimes(presses);
  expect(strip.scrollLeft).toBe(scrolled);
});
