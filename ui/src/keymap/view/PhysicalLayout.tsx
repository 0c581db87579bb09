// Places keys by their physical attributes, scaled as a whole.
import type { ReactNode } from "react";
import type { keymap_KeyPhysicalAttrs } from "../../device";
import { drawingSize, keyBox, ONE_U } from "./physicalLayout";

export interface PositionedKey {
  attrs: keymap_KeyPhysicalAttrs;
  /** Index among the drawn keys; reported for keys without a position. */
  index: number;
  render: (size: { width: number; height: number; oneU: number }) => ReactNode;
}

export interface PhysicalLayoutProps {
  positions: PositionedKey[];
  allKeys: keymap_KeyPhysicalAttrs[];
  oneU?: number;
  zoom: number;
}

export function PhysicalLayout({ positions, allKeys, oneU = ONE_U, zoom }: PhysicalLayoutProps) {
  const size = drawingSize(allKeys, oneU);
  return (
    <div
      data-testid="physical-layout"
      style={{ width: size.width * zoom, height: size.height * zoom }}
      className="relative"
    >
      <div
        className="absolute top-0 left-0 origin-top-left"
        style={{ width: size.width, height: size.height, transform: `scale(${zoom})` }}
      >
        {positions.map(({ attrs, index, render }) => {
          const box = keyBox(attrs, oneU);
          return (
            <div
              key={index}
              className="absolute"
              style={{
                left: box.left,
                top: box.top,
                width: box.width,
                height: box.height,
                transform: box.rotate ? `rotate(${box.rotate}deg)` : undefined,
                transformOrigin: box.rotate ? `${box.originX}px ${box.originY}px` : undefined,
              }}
            >
              {render({ width: box.width, height: box.height, oneU })}
            </div>
          );
        })}
      </div>
    </div>
  );
}
