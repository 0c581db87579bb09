// The selected layer drawn on the keypad's physical layout; the layer-switch keys are left out.
import type { keymap_Keymap, keymap_PhysicalLayout } from "../../device";
import { fillPlaceholder, useI18n } from "../../toolkit/i18n";
import { isLayerSwitchKeyPosition } from "../layerSwitchKeys";
import { Key } from "./Key";
import { KeyLabel } from "./KeyLabel";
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
}

export function Keymap({
  layout,
  keymap,
  scale,
  selectedLayerIndex,
  selectedKeyPosition,
  knobPositions,
  onKeyPositionClicked,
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
            {bound && <KeyLabel name={keyNameOf(layer, position)} />}
          </Key>
        ),
      },
    ];
  });
  return <PhysicalLayout positions={positions} allKeys={layout.keys} zoom={scale} />;
}
