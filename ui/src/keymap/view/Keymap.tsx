// The selected layer drawn on the keypad's physical layout; the layer-switch keys are left out.
import type { keymap_Keymap, keymap_PhysicalLayout } from "../../device";
import { fillPlaceholder, useI18n } from "../../toolkit/i18n";
import { isLayerSwitchKeyPosition } from "../layerSwitchKeys";
import { Key } from "./Key";
import { keyNameOf } from "./keymapUpdates";
import { PhysicalLayout, type PositionedKey } from "./PhysicalLayout";

export interface KeymapProps {
  layout: keymap_PhysicalLayout;
  keymap: keymap_Keymap;
  scale: number;
  selectedLayerIndex: number;
  selectedKeyPosition: number | undefined;
  knobPositions: number[];
  onKeyPositionClicked: (position: number) => void;
  captionOf?: (position: number) => string;
}

/** The key's name in bold and, smaller beneath it, what it sends; the caption alone when the key has no name. */
function KeyFace({ name, caption }: { name: string; caption: string }) {
  return (
    <span className="flex flex-col items-center gap-0.5">
      <span data-testid="key-label">{name}</span>
      {caption && (
        <span
          data-testid="key-caption"
          className={`leading-none font-normal ${name ? "text-[7px] opacity-60" : "text-[9px] opacity-75"}`}
        >
          {caption}
        </span>
      )}
    </span>
  );
}

export function Keymap({
  layout,
  keymap,
  scale,
  selectedLayerIndex,
  selectedKeyPosition,
  knobPositions,
  onKeyPositionClicked,
  captionOf,
}: KeymapProps) {
  const { t } = useI18n();
  const layer = keymap.layers[selectedLayerIndex];
  if (!layer) return null;
  const positions: PositionedKey[] = layout.keys.flatMap((attrs, position) => {
    if (isLayerSwitchKeyPosition(position)) return [];
    const bound = position < layer.bindings.length;
    const label = fillPlaceholder(t("keyAriaPosition"), "{n}", position + 1);
    return [
      {
        attrs,
        index: position,
        render: ({ width, height, oneU }) => (
          <Key
            selected={bound && selectedKeyPosition === position}
            width={width}
            height={height}
            oneU={oneU}
            knob={bound && knobPositions.includes(position)}
            position={bound ? position : undefined}
            label={label}
            onClick={() => onKeyPositionClicked(position)}
          >
            {bound && <KeyFace name={keyNameOf(layer, position)} caption={captionOf?.(position) ?? ""} />}
          </Key>
        ),
      },
    ];
  });
  return <PhysicalLayout positions={positions} allKeys={layout.keys} zoom={scale} />;
}
