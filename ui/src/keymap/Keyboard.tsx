// The main window's working area: the connected keypad's layers and keys, and every edit of them.
import { memo, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { call_rpc, ConnectionContext, type keymap_BehaviorBinding, type keymap_Keymap } from "../device";
import { useI18n, useLocalStorageState } from "../toolkit/i18n";
import { play } from "../toolkit/motion";
import { useToast } from "../toolkit/toast";
import { MonitorSidebar } from "../monitor";
import { findBehaviorRoles } from "./behaviorRoles";
import { BindingSlot } from "./BindingSlot";
import { writeClipboardText } from "./clipboard";
import type { DoStep } from "./editHistory";
import {
  addLayerEdit,
  keyBindingEdit,
  keyNameEdit,
  moveLayerEdit,
  removeLayerEdit,
  renameLayerEdit,
  sensorBindingEdit,
  type KeymapEditTarget,
} from "./edits";
import { KnobSection } from "./knobs/KnobSection";
import { MacroManagerModal, useMacros } from "./macros";
import { useKnobSensitivity } from "./knobs/useKnobSensitivity";
import { useSensitivitySlider } from "./knobs/useSensitivitySlider";
import { isLayerSwitchKeyPosition } from "./layerSwitchKeys";
import { LayerPicker } from "./layers/LayerPicker";
import { ShareCodeDialog } from "./layers/ShareCodeDialog";
import { useLayerHighlight } from "./layers/useLayerHighlight";
import type { Platform } from "./layers/PlatformIcon";
import { useLayerIconSets } from "./layers/useLayerIconSets";
import type { PresetSlot } from "./presetSlot";
import { UndoRedoContext } from "./undoRedo";
import { KeyDetailPanel } from "./view/KeyDetailPanel";
import { Keymap } from "./view/Keymap";
import { keyNameOf } from "./view/keymapUpdates";
import { KeymapToolbar } from "./view/KeymapToolbar";
import { layerChoices } from "./view/layerLabels";
import { NotConnected } from "./view/NotConnected";
import { activeLayout, autoFit, drawingSize, knobPositions, sensorsOfKey, visualKeyIndex } from "./view/physicalLayout";
import { useBehaviors } from "./view/useBehaviors";
import { useBoxWithin } from "./view/useBoxWithin";
import { useRailInputs } from "./view/useRailInputs";
import { useContainerSize } from "./view/useContainerSize";
import { useHostKeyCaption } from "./view/useHostKeyCaption";
import { useKeymap, useEditTarget } from "./view/useKeymap";
import { useStableHandler } from "./view/useStableHandler";
import { useLayouts } from "./view/useLayouts";
import { readZoom, ZOOM_STORAGE_KEY, zoomText, type Zoom } from "./view/zoom";
import { ZoomMenu } from "./view/ZoomMenu";

export interface KeyboardProps {
  canUndo: boolean;
  canRedo: boolean;
  onUndo?: () => void;
  onRedo?: () => void;
  connected?: boolean;
  deviceSerial?: string;
  onConnect: () => void;
  onSave: () => Promise<boolean>;
  onDiscard: () => Promise<boolean>;
  presets: PresetSlot;
}

const LAYER_FADE_MS = 180;

// The parts that an undo flag or a key name leaves as they were skip the page's renders for them.
const Sidebar = memo(MonitorSidebar);
const Layers = memo(LayerPicker);
const Drawing = memo(Keymap);
const Binding = memo(BindingSlot);
const Knob = memo(KnobSection);
const NO_MACROS: never[] = [];
const NO_SENSOR_BINDINGS: keymap_BehaviorBinding[] = [];
const NO_BINDING: keymap_BehaviorBinding = { behaviorId: 0, param1: 0, param2: 0 };
const NOT_CONNECTED_TEXT = "Not connected";

/** The first sensor binding seen per layer index and sensor ("index:sensor") since the connection was made. */
function rememberKnobDefaults(memory: Map<string, keymap_BehaviorBinding>, keymap: keymap_Keymap): void {
  keymap.layers.forEach((layer, index) =>
    (layer.sensorBindings ?? []).forEach((binding, sensor) => {
      const key = `${index}:${sensor}`;
      if (!memory.has(key)) memory.set(key, { ...binding });
    }),
  );
}

const refused: DoStep = async () => {
  throw new Error(NOT_CONNECTED_TEXT);
};

export function Keyboard({
  canUndo,
  canRedo,
  onUndo,
  onRedo,
  connected = true,
  deviceSerial,
  onConnect,
  onSave,
  onDiscard,
  presets,
}: KeyboardProps) {
  const { t } = useI18n();
  const toast = useToast();
  const run = useContext(UndoRedoContext);
  const connection = useContext(ConnectionContext);
  const conn = connection.conn;

  const [selectedLayerIndex, setSelectedLayerIndex] = useState(0);
  const [selectedKeyPosition, setSelectedKeyPosition] = useState<number | undefined>(undefined);
  const [openTables, setOpenTables] = useState<ReadonlySet<string>>(new Set());
  const [shareCode, setShareCode] = useState<string | undefined>(undefined);
  const [macroManagerOpen, setMacroManagerOpen] = useState(false);
  const [zoom, setZoom] = useLocalStorageState<Zoom>(ZOOM_STORAGE_KEY, "auto", {
    deserialize: readZoom,
    serialize: zoomText,
  });
  const knobDefaults = useRef(new Map<string, keymap_BehaviorBinding>());
  const [railCollapsed, setRailCollapsed] = useState(() => window.innerWidth <= 1279);
  const layerHighlight = useLayerHighlight();

  const held = useKeymap();
  const { keymap } = held;
  const { layouts, activeIndex, settled: layoutsSettled } = useLayouts();
  const behaviors = useBehaviors();
  const macros = useMacros();
  const macroList = macros.state?.macros ?? NO_MACROS;
  const openMacroManager = useCallback(() => setMacroManagerOpen(true), []);
  const sensitivity = useKnobSensitivity();
  const slider = useSensitivitySlider(sensitivity);
  const icons = useLayerIconSets(deviceSerial);
  const hostKey = useHostKeyCaption(connected && keymap !== undefined);
  presets.useLayerMapping(keymap?.layers);

  const selectLayer = useCallback((index: number) => setSelectedLayerIndex(index), []);
  const target = useEditTarget(conn, held, selectLayer);
  const railInputs = useRailInputs(conn, held, behaviors);
  const { nextRead } = railInputs;
  // A preset retried after a discard waits until the view has read the keypad again.
  const discardBeforeRetry = useCallback(async () => (await onDiscard()) && (await nextRead()), [onDiscard, nextRead]);

  // A new connection value, or the same one handed out again, starts from the first layer.
  useEffect(() => {
    setSelectedLayerIndex(0);
    setSelectedKeyPosition(undefined);
    knobDefaults.current = new Map();
  }, [connection]);

  // Only a keymap that arrives clamps the selection: an edit may select a layer of the keymap still on its way.
  useEffect(() => {
    if (!keymap) return;
    rememberKnobDefaults(knobDefaults.current, keymap);
    const last = keymap.layers.length - 1;
    if (last >= 0) setSelectedLayerIndex((index) => Math.min(index, last));
  }, [keymap]);

  const sentLayoutIndex = useRef(0);
  useEffect(() => {
    sentLayoutIndex.current = 0;
  }, [connection]);
  useEffect(() => {
    if (!conn || !layouts || activeIndex === sentLayoutIndex.current) return;
    sentLayoutIndex.current = activeIndex;
    call_rpc(conn, { keymap: { setActivePhysicalLayout: activeIndex } }).then(
      (answer) => {
        const result = answer.keymap?.setActivePhysicalLayout;
        if (result?.ok) held.setKeymap(result.ok);
        else console.error("Failed to set the active physical layout", result?.err);
      },
      (error) => console.error("Failed to set the active physical layout", error),
    );
  }, [conn, layouts, activeIndex, held]);

  const behaviorList = useMemo(() => [...behaviors.behaviors.values()], [behaviors.behaviors]);
  const roles = useMemo(() => findBehaviorRoles(behaviorList), [behaviorList]);
  const layout = activeLayout(layouts, activeIndex);
  const knobs = useMemo(() => knobPositions(keymap), [keymap]);
  const layer = keymap?.layers[selectedLayerIndex];

  /**
   * Runs an edit through the undo stack and resolves whether the keypad took it; without a connection the
   * step fails, without a stack nothing runs.
   */
  const edit = useCallback(
    async (makeStep: (editTarget: KeymapEditTarget) => DoStep): Promise<boolean> => {
      if (!run) return false;
      const step = target ? makeStep(target) : refused;
      let taken = false;
      await run(async (context) => {
        const undo = await step(context);
        taken = true;
        return undo;
      });
      return taken;
    },
    [run, target],
  );

  /** The layer as the edits so far left it, when an edit's step runs. */
  const heldLayer = (layerId: number) => held.current()?.layers.find((l) => l.id === layerId);

  const onBindingChange = async (binding: keymap_BehaviorBinding): Promise<boolean> => {
    if (!layer || selectedKeyPosition === undefined) {
      console.warn("Binding edit without a selected key; dropped");
      return false;
    }
    const { id: layerId } = layer;
    const keyPosition = selectedKeyPosition;
    const previous = () => heldLayer(layerId)?.bindings[keyPosition] ?? NO_BINDING;
    return edit((editTarget) => keyBindingEdit(editTarget, { layerId, keyPosition, binding, previous }));
  };

  const onSensorBindingChange = (sensorPosition: number, binding: keymap_BehaviorBinding) => {
    if (!layer) return console.warn("Sensor binding edit without a selected layer; dropped");
    const { id: layerId } = layer;
    const previous = () => heldLayer(layerId)?.sensorBindings?.[sensorPosition];
    edit((editTarget) => sensorBindingEdit(editTarget, { layerId, sensorPosition, binding, previous }));
  };

  const onKeyNameCommit = (name: string) => {
    if (!layer || selectedKeyPosition === undefined)
      return console.warn("Key name edit without a selected key; dropped");
    const { id: layerId } = layer;
    const keyPosition = selectedKeyPosition;
    const previous = () => keyNameOf(heldLayer(layerId), keyPosition);
    edit((editTarget) => keyNameEdit(editTarget, { layerId, keyPosition, name, previous }));
  };

  const latestKeymap = useRef(keymap);
  latestKeymap.current = keymap;
  const latestSelection = useRef(selectedLayerIndex);
  latestSelection.current = selectedLayerIndex;

  const onLayerMoved = (from: number, to: number) =>
    edit((editTarget) =>
      moveLayerEdit(
        {
          ...editTarget,
          // The selection follows the layer it was on to wherever the move put it.
          setKeymap: (moved) => {
            const followed = latestKeymap.current?.layers[latestSelection.current]?.id;
            editTarget.setKeymap(moved);
            const index = moved.layers.findIndex((l) => l.id === followed);
            selectLayer(index >= 0 ? index : to);
          },
        },
        { startIndex: from, destIndex: to },
      ),
    );

  const onRemoveClicked = () => {
    if (!layer) return console.warn("Layer removal without a keymap; dropped");
    const removed = { layerId: layer.id, layerIndex: selectedLayerIndex };
    edit((editTarget) => async (context) => {
      const undo = await removeLayerEdit(editTarget, removed)(context);
      if (!context.signal.aborted) setSelectedKeyPosition(undefined);
      return undo;
    });
  };

  const onShareClicked = async (index: number) => {
    const shared = keymap?.layers[index];
    if (!shared) return;
    const code = presets.layerShareCode(shared, behaviors.behaviors, icons.iconsOf(shared));
    if (!code) return toast(t("shareCodeEmpty"), "info");
    try {
      await writeClipboardText(code);
      toast(t("shareCodeCopied"), "success");
    } catch (error) {
      console.error("Clipboard refused the share code", error);
      setShareCode(code);
    }
  };

  const setTableOpen = useCallback((table: string, open: boolean) => {
    setOpenTables((held) => {
      const next = new Set(held);
      if (open) next.add(table);
      else next.delete(table);
      return next;
    });
  }, []);

  const [keyArea, setKeyArea] = useState<HTMLDivElement | null>(null);
  const drawingBox = useRef<HTMLDivElement>(null);
  const [cornerControls, setCornerControls] = useState<HTMLDivElement | null>(null);
  const containerSize = useContainerSize(keyArea);
  const cornerBox = useBoxWithin(cornerControls, keyArea);
  const size = drawingSize(layout.keys);
  // "auto" keeps the keys out from under the toolbar and zoom menu; the drawing is centred in its area and
  // moved from there to its fitted place.
  const fit =
    zoom === "auto"
      ? autoFit(size, containerSize, cornerBox, { width: window.innerWidth, height: window.innerHeight })
      : undefined;
  const scale = typeof zoom === "number" ? zoom : (fit?.scale ?? 1);
  const shift = fit && {
    x: fit.left - (containerSize.width - size.width * fit.scale) / 2,
    y: fit.top - (containerSize.height - size.height * fit.scale) / 2,
  };

  useEffect(() => {
    play(drawingBox.current, [{ opacity: 0.72 }, { opacity: 1 }], { duration: LAYER_FADE_MS, fill: "none" });
  }, [selectedLayerIndex]);

  // What the memoised parts are handed keeps its identity while its content stays.
  const choicesText = JSON.stringify(keymap ? layerChoices(keymap.layers) : []);
  const choices = useMemo(() => JSON.parse(choicesText) as ReturnType<typeof layerChoices>, [choicesText]);
  const { iconsOf } = icons;
  const layerIconSets = useMemo(() => keymap?.layers.map((l) => iconsOf(l)) ?? [], [keymap?.layers, iconsOf]);
  const sensors = useMemo(
    () => (selectedKeyPosition === undefined ? [] : sensorsOfKey(knobs, selectedKeyPosition)),
    [knobs, selectedKeyPosition],
  );
  const defaultsText = JSON.stringify(
    sensors.flatMap((sensor) => {
      const remembered = knobDefaults.current.get(`${selectedLayerIndex}:${sensor}`);
      return remembered ? [[sensor, remembered] as const] : [];
    }),
  );
  const knobDefaultsShown = useMemo(
    () => new Map<number, keymap_BehaviorBinding>(JSON.parse(defaultsText)),
    [defaultsText],
  );
  const bindingChanged = useStableHandler(onBindingChange);
  const sensorBindingChanged = useStableHandler(onSensorBindingChange);
  const keyTableOpened = useStableHandler((open: boolean) => setTableOpen("key-binding", open));
  const sensitivityMoved = useStableHandler((value: number) => layer && slider.move(layer.id, value));
  const layerMoved = useStableHandler(onLayerMoved);
  const addClicked = useStableHandler(() => edit((editTarget) => addLayerEdit(editTarget)));
  const removeClicked = useStableHandler(onRemoveClicked);
  const layerNameChanged = useStableHandler((layerId: number, previous: string, name: string) => {
    if (layerId !== 0) edit((editTarget) => renameLayerEdit(editTarget, { layerId, name, previous }));
  });
  const layerIconsChanged = useStableHandler((index: number, platforms: Platform[]) => {
    const changed = keymap?.layers[index];
    if (changed) icons.setIcons(changed.id, platforms);
  });
  const shareClicked = useStableHandler((index: number) => void onShareClicked(index));

  if (!connected) return <NotConnected onConnect={onConnect} />;

  const showDetail =
    keymap !== undefined &&
    layer !== undefined &&
    selectedKeyPosition !== undefined &&
    !isLayerSwitchKeyPosition(selectedKeyPosition);
  const tablesOpen = openTables.size > 0;
  const drawn = keymap !== undefined && layoutsSettled;

  const rail = railInputs.inputs && (
    <presets.Rail
      keymap={railInputs.inputs.keymap}
      target={target}
      behaviors={railInputs.inputs.behaviors}
      run={run}
      setIcons={icons.setIcons}
      highlight={layerHighlight.highlight}
      collapsed={railCollapsed}
      onCollapsedChange={setRailCollapsed}
      onSave={onSave}
      onDiscard={discardBeforeRetry}
    />
  );
  // One element holds the rail at every width, so resizing never drops what the user typed into it.
  const railColumn = Boolean(rail) && !railCollapsed;

  return (
    <div
      data-testid="keyboard"
      className={`grid min-h-0 grid-cols-1 grid-rows-[auto_minmax(0,1fr)] overflow-hidden lg:grid-cols-[clamp(220px,25vw,280px)_minmax(0,1fr)] lg:grid-rows-1 ${
        railColumn
          ? "xl:grid-cols-[clamp(260px,20vw,320px)_minmax(0,1fr)_clamp(210px,18vw,260px)] xl:grid-rows-1"
          : "xl:grid-cols-[clamp(260px,20vw,320px)_minmax(0,1fr)]"
      }`}
    >
      <aside
        className={`flex min-h-0 flex-col gap-4 overflow-y-auto border-base-300 bg-base-200/40 p-3 max-lg:max-h-[40vh] max-lg:border-b lg:border-r`}
      >
        <Sidebar />
        {keymap && (
          <Layers
            layers={keymap.layers}
            selectedLayerIndex={selectedLayerIndex}
            availableLayers={keymap.availableLayers ?? 0}
            canAdd={(keymap.availableLayers ?? 0) > 0}
            canRemove={keymap.layers.length > 1 && layer !== undefined && layer.id !== 0}
            maxLayerNameLength={keymap.maxLayerNameLength}
            highlightedLayerId={layerHighlight.layerId}
            highlightCount={layerHighlight.count}
            layerIconSets={layerIconSets}
            onLayerClicked={selectLayer}
            onLayerMoved={layerMoved}
            onAddClicked={addClicked}
            onRemoveClicked={removeClicked}
            onLayerNameChanged={layerNameChanged}
            onLayerIconsChanged={layerIconsChanged}
            onShareClicked={shareClicked}
          />
        )}
      </aside>
      {/* Beside the sidebar the keys, the detail panel and the rail scroll as one; with the rail's own
          column the wrapper steps aside and the keys and the rail scroll each in their column. */}
      <div
        data-testid="editor-column"
        className={`flex min-h-0 min-w-0 flex-col overflow-x-hidden overflow-y-auto ${railColumn ? "xl:contents" : ""}`}
      >
        <main
          className={`flex shrink-0 grow flex-col gap-3 p-3 ${railColumn ? "xl:min-h-0 xl:shrink xl:overflow-y-auto" : ""}`}
        >
          {/* The drawing keeps at least the height that a 4-row keypad needs for full-size keys at 640 px;
            the toasts' band above it and the host key caption's below come on top of that. */}
          <div
            data-testid="key-area"
            className={`relative flex min-h-[calc(max(220px,39vh)+4.5rem)] flex-col overflow-hidden rounded-2xl border border-base-300 bg-base-200/50 ${
              tablesOpen ? "h-[calc(max(220px,39vh)+4.5rem)] shrink-0" : "flex-1"
            }`}
          >
            {/* Toasts come in over the top of the key area: the drawing starts below them. */}
            {drawn && <div aria-hidden="true" className="h-6 shrink-0" />}
            <div ref={setKeyArea} className="flex min-h-0 w-full flex-1 items-center justify-center">
              {keymap === undefined || !layoutsSettled ? (
                held.status === "error" && keymap === undefined ? (
                  <div
                    data-testid="keymap-read-failed"
                    className="flex max-w-sm flex-col items-center gap-3 rounded-xl bg-base-100 p-6 text-center shadow-sm"
                  >
                    <p className="font-semibold">{t("keymapReadFailed")}</p>
                    <p className="text-sm text-base-content/70">{t("keymapReadFailedHint")}</p>
                    <button
                      type="button"
                      onClick={held.retry}
                      className="rounded-lg bg-primary px-4 py-1.5 text-sm font-medium text-primary-content"
                    >
                      {t("keymapReadRetry")}
                    </button>
                  </div>
                ) : (
                  <p data-testid="keymap-loading" className="text-sm text-base-content/60">
                    {t("loadingKeymap")}
                  </p>
                )
              ) : (
                <div ref={drawingBox} style={shift && { translate: `${shift.x}px ${shift.y}px` }}>
                  <Drawing
                    layout={layout}
                    keymap={keymap}
                    scale={scale}
                    selectedLayerIndex={selectedLayerIndex}
                    selectedKeyPosition={selectedKeyPosition}
                    knobPositions={knobs}
                    onKeyPositionClicked={setSelectedKeyPosition}
                  />
                </div>
              )}
            </div>
            {/* The host key caption has a band of its own, so it never covers the bottom row of keys. */}
            {drawn && <div aria-hidden="true" className="h-12 shrink-0" />}
            {behaviors.status === "error" && (
              <div
                role="alert"
                className="absolute top-3 left-1/2 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-warning/40 bg-base-100 px-3 py-2 text-sm shadow-sm"
              >
                <span>
                  <strong className="font-semibold">{t("behaviorReadFailed")}</strong>{" "}
                  <span className="text-base-content/70">{t("behaviorReadFailedHint")}</span>
                </span>
                <button
                  type="button"
                  onClick={behaviors.retry}
                  className="shrink-0 rounded-md px-2 py-1 text-xs font-medium text-primary hover:bg-primary/10"
                >
                  {t("behaviorReadRetry")}
                </button>
              </div>
            )}
            <div ref={setCornerControls} className="absolute top-3 right-3 flex flex-col items-end gap-2">
              <KeymapToolbar
                canUndo={canUndo}
                canRedo={canRedo}
                onUndo={onUndo}
                onRedo={onRedo}
                onSave={onSave}
                onDiscard={onDiscard}
              />
              <ZoomMenu zoom={zoom} onZoomChange={setZoom} />
            </div>
            {hostKey && (
              <div
                data-testid="host-key-caption"
                aria-live="polite"
                className="pointer-events-none absolute bottom-1.5 left-1/2 -translate-x-1/2 rounded-xl bg-base-content/85 px-4 py-1 text-xl font-bold tracking-wide whitespace-nowrap text-base-100 shadow-lg"
              >
                {hostKey}
              </div>
            )}
          </div>
          {showDetail && layer && selectedKeyPosition !== undefined && (
            <div
              className={`shrink-0 ${railColumn ? `xl:overflow-y-auto ${tablesOpen ? "xl:max-h-[68vh]" : "xl:max-h-[24rem]"}` : ""}`}
            >
              <KeyDetailPanel
                layerName={layer.name}
                keyNumber={visualKeyIndex(layout.keys, selectedKeyPosition)}
                keyName={keyNameOf(layer, selectedKeyPosition)}
                onKeyNameCommit={onKeyNameCommit}
              >
                {sensors.length > 0 ? (
                  <Knob
                    sensors={sensors}
                    buttonBinding={layer.bindings[selectedKeyPosition]}
                    sensorBindings={layer.sensorBindings ?? NO_SENSOR_BINDINGS}
                    defaults={knobDefaultsShown}
                    behaviors={behaviorList}
                    layers={choices}
                    roles={roles}
                    macros={macroList}
                    maxMacros={macros.state?.maxMacros}
                    onOpenMacroManager={openMacroManager}
                    onButtonBindingChange={bindingChanged}
                    onSensorBindingChange={sensorBindingChanged}
                    onTableOpenChange={setTableOpen}
                    sensitivity={slider.value(layer.id)}
                    onSensitivityMove={sensitivityMoved}
                    sensitivityFailed={slider.failed}
                  />
                ) : (
                  selectedKeyPosition < layer.bindings.length && (
                    <div className="flex items-start gap-3">
                      <span className="w-28 shrink-0 pt-2 text-sm font-medium">{t("behavior")}</span>
                      <div className="min-w-0 flex-1">
                        <Binding
                          binding={layer.bindings[selectedKeyPosition]}
                          behaviors={behaviorList}
                          layers={choices}
                          roles={roles}
                          macros={macroList}
                          maxMacros={macros.state?.maxMacros}
                          onOpenMacroManager={openMacroManager}
                          onBindingChange={bindingChanged}
                          onKeyTableOpenChange={keyTableOpened}
                          testId="key-binding"
                        />
                      </div>
                    </div>
                  )
                )}
              </KeyDetailPanel>
            </div>
          )}
        </main>
        {rail && (
          <aside
            data-testid="preset-rail-column"
            className={`flex min-w-0 shrink-0 flex-col border-base-300 px-3 pb-3 ${
              railColumn
                ? "xl:col-start-3 xl:row-start-1 xl:min-h-0 xl:overflow-x-hidden xl:overflow-y-auto xl:border-l xl:bg-base-200/40 xl:pt-3"
                : ""
            }`}
          >
            {rail}
          </aside>
        )}
      </div>
      <ShareCodeDialog code={shareCode} onClose={() => setShareCode(undefined)} />
      {macroManagerOpen && (
        <MacroManagerModal
          state={macros.state}
          loadError={macros.error}
          onRetry={() => void macros.refresh()}
          onClose={() => setMacroManagerOpen(false)}
          onSave={macros.saveMacro}
          onDelete={macros.deleteMacro}
          onChanged={() => void macros.refresh()}
        />
      )}
    </div>
  );
}
