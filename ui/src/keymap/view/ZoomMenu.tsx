// The drawing's zoom: fit to the area, or a fixed factor.
import { useI18n } from "../../toolkit/i18n";
import { MenuSelect } from "./MenuSelect";
import { readZoom, ZOOM_LEVELS, zoomText, type Zoom } from "./zoom";

export function ZoomMenu({ zoom, onZoomChange }: { zoom: Zoom; onZoomChange: (zoom: Zoom) => void }) {
  const { t } = useI18n();
  const choices = [
    { id: "auto", label: t("zoomAuto") },
    ...ZOOM_LEVELS.map((level) => ({ id: zoomText(level), label: `${Math.round(level * 100)}%` })),
  ];
  return (
    <MenuSelect
      label={t("layout")}
      choices={choices}
      selected={zoomText(zoom)}
      onSelect={(id) => onZoomChange(readZoom(id))}
      testId="zoom-menu"
    />
  );
}
