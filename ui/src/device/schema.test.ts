import { describe, expect, it } from "vitest";
import {
  Request,
  Response,
  core_LockState,
  meta_ErrorConditions,
  keymap_SetLayerBindingResponse,
  type macro_MacroStep,
} from "./generated/studio";
import { bytes, hex } from "./testSupport/streams";
import { parseTextFormat, protocDecode, protocEncode, type TextMessage } from "./testSupport/protoc";

const binding = (behaviorId: number, param1 = 0, param2 = 0) => ({ behaviorId, param1, param2 });
const steps: macro_MacroStep[] = [
  { key: { usage: 0x04, modifiers: 0x02, repeat: 1, holdMs: 30, gapMs: 10 } },
  { delay: { ms: 0 } },
  { drag: { direction: 2, button: 1, durationMs: 400, autoReturn: true } },
  { text: { text: '宏 ab\u00ac"\\' } },
  { click: { button: 0, clicks: 2, holdMs: 20, gapMs: 40 } },
  { scroll: { x: -3, y: 5 } },
  { move: { direction: 0, durationMs: 250 } },
];

// Every request the UI builds, one group and one member each, zero values included.
const REQUESTS: Array<[string, Omit<Request, "requestId">]> = [
  ["core.getDeviceInfo", { core: { getDeviceInfo: true } }],
  ["core.getLockState", { core: { getLockState: true } }],
  ["core.lock", { core: { lock: false } }],
  ["core.resetSettings", { core: { resetSettings: true } }],
  ["core.rebootToBootloader", { core: { rebootToBootloader: true } }],
  ["core.clearAllBonds", { core: { clearAllBonds: true } }],
  ["core.getBleProfiles", { core: { getBleProfiles: true } }],
  ["core.setBleProfileName", { core: { setBleProfileName: { index: 3, name: "办公室 Mac" } } }],
  ["core.setBleProfileName empty", { core: { setBleProfileName: { index: 0, name: "" } } }],
  ["core.clearBleProfile 0", { core: { clearBleProfile: 0 } }],
  ["behaviors.listAllBehaviors", { behaviors: { listAllBehaviors: true } }],
  ["behaviors.getBehaviorDetails", { behaviors: { getBehaviorDetails: { behaviorId: 7 } } }],
  ["keymap.getKeymap", { keymap: { getKeymap: true } }],
  [
    "keymap.setLayerBinding",
    { keymap: { setLayerBinding: { layerId: 2, keyPosition: 11, binding: binding(1, 0x70004, 0) } } },
  ],
  [
    "keymap.setLayerBinding negative",
    { keymap: { setLayerBinding: { layerId: 0, keyPosition: -1, binding: binding(-1) } } },
  ],
  ["keymap.checkUnsavedChanges", { keymap: { checkUnsavedChanges: true } }],
  ["keymap.saveChanges", { keymap: { saveChanges: true } }],
  ["keymap.discardChanges", { keymap: { discardChanges: true } }],
  ["keymap.getPhysicalLayouts", { keymap: { getPhysicalLayouts: true } }],
  ["keymap.setActivePhysicalLayout 0", { keymap: { setActivePhysicalLayout: 0 } }],
  ["keymap.moveLayer", { keymap: { moveLayer: { startIndex: 3, destIndex: 1 } } }],
  ["keymap.addLayer", { keymap: { addLayer: {} } }],
  ["keymap.removeLayer", { keymap: { removeLayer: { layerIndex: 2 } } }],
  ["keymap.restoreLayer", { keymap: { restoreLayer: { layerId: 5, atIndex: 1 } } }],
  ["keymap.setLayerProps", { keymap: { setLayerProps: { layerId: 1, name: "Codex", deviceIcon: 3 } } }],
  ["keymap.setLayerKeyName", { keymap: { setLayerKeyName: { layerId: 1, keyPosition: 6, name: "复制" } } }],
  [
    "keymap.setLayerSensorBinding",
    { keymap: { setLayerSensorBinding: { layerId: 1, sensorPosition: 0, binding: binding(12, 0x0c00e9, 0x0c00ea) } } },
  ],
  ["keymap.getKnobSensitivity", { keymap: { getKnobSensitivity: {} } }],
  ["keymap.setKnobSensitivity", { keymap: { setKnobSensitivity: { layerId: 5, sensitivity: 10 } } }],
  ["macro.getMacros", { macro: { getMacros: true } }],
  ["macro.setMacro", { macro: { setMacro: { id: 0, name: "Deploy", steps } } }],
  ["macro.deleteMacro 0", { macro: { deleteMacro: 0 } }],
];

const isDefault = (v: unknown) => v === 0 || v === false || v === "" || (Array.isArray(v) && v.length === 0);

/** What protoc prints for a record: plain defaults left out, one-of members (`keepAll`) always present. */
function expectedText(value: Record<string, unknown>, keepAll: boolean): TextMessage {
  const out: TextMessage = {};
  for (const [key, v] of Object.entries(value)) {
    if (v === undefined || (!keepAll && isDefault(v))) continue;
    if (Array.isArray(v)) {
      const items = v.map((item) => (typeof item === "object" ? expectedText(item, key === "steps") : item));
      out[key] = items.length === 1 ? items[0] : (items as TextMessage[]);
    } else if (typeof v === "object" && v !== null) {
      out[key] = expectedText(v as Record<string, unknown>, false);
    } else {
      out[key] = v as string | number | boolean;
    }
  }
  return out;
}

describe("requests decode with protoc", () => {
  it.each(REQUESTS)("%s", (_name, request) => {
    const wire = Request.encode({ ...request, requestId: 77 }).finish();
    const decoded = parseTextFormat(protocDecode("Request", wire));
    const [group, body] = Object.entries(request)[0] as [string, Record<string, unknown>];
    const [member, value] = Object.entries(body)[0];
    const memberText =
      typeof value === "object" ? expectedText(value as Record<string, unknown>, false) : (value as number | boolean);
    expect(decoded).toEqual({ requestId: 77, [group]: { [member]: memberText } });
  });
});

describe("envelope bytes", () => {
  it.each([
    [0, "1a 02 08 01"],
    [5, "08 05 1a 02 08 01"],
  ])("getDeviceInfo with request id %i encodes as %s", (requestId, wire) => {
    expect(hex(Request.encode({ requestId, core: { getDeviceInfo: true } }).finish())).toBe(wire);
  });

  it("writes a binding of behaviour -1 as one zigzag field and leaves out the zero layer and position", () => {
    const wire = Request.encode({
      requestId: 0,
      keymap: { setLayerBinding: { layerId: 0, keyPosition: 0, binding: binding(-1) } },
    }).finish();
    expect(hex(wire)).toBe("2a 06 12 04 1a 02 08 01");
  });

  it("sends a one-of member that holds its zero value", () => {
    expect(hex(Request.encode({ requestId: 0, macro: { deleteMacro: 0 } }).finish())).toBe("32 02 18 00");
    expect(hex(Request.encode({ requestId: 0, core: { lock: false } }).finish())).toBe("1a 02 18 00");
  });
});

describe("responses", () => {
  it("accepts sensorPositions packed and unpacked alike", () => {
    // requestResponse { keymap { getKeymap { sensorPositions: 3, 7 } } }
    const packed = Response.decode(bytes("0a 08 2a 06 0a 04 2a 02 03 07")).requestResponse?.keymap?.getKeymap;
    const unpacked = Response.decode(bytes("0a 08 2a 06 0a 04 28 03 28 07")).requestResponse?.keymap?.getKeymap;
    expect(packed?.sensorPositions).toEqual([3, 7]);
    expect(unpacked?.sensorPositions).toEqual([3, 7]);
  });

  it("skips a field number the schema does not know", () => {
    // field 9 (varint 1) and field 15 (bytes) before the answer
    const decoded = Response.decode(bytes("48 01 7a 02 aa bb 0a 04 08 03 12 00"));
    expect(decoded.requestResponse?.requestId).toBe(3);
    expect(decoded.requestResponse?.meta).toEqual({ noResponse: undefined, simpleError: undefined });
  });

  it.each([
    ["a field with an unexpected wire type", "08 05 0a 02 08 03", { requestId: 3 }],
    ["a zero tag", "0a 02 08 03 00 12 02 12 00", { requestId: 3 }],
    ["an end-group marker", "0a 02 08 03 0c 12 02 12 00", { requestId: 3 }],
  ])("skips or stops at %s", (_name, wire, answer) => {
    const decoded = Response.decode(bytes(wire));
    expect(decoded.requestResponse).toMatchObject(answer);
    expect(decoded.notification).toBeUndefined();
  });

  it("keeps a meta simpleError of GENERIC (0) present", () => {
    const wire = protocEncode("Response", "requestResponse { requestId: 4 meta { simpleError: GENERIC } }");
    const meta = Response.decode(wire).requestResponse?.meta;
    expect(meta?.simpleError).toBe(meta_ErrorConditions.GENERIC);
    expect(meta?.simpleError).not.toBeUndefined();
  });

  it("decodes a lock state outside the enum as its number", () => {
    const decoded = Response.decode(bytes("12 04 12 02 08 07"));
    expect(decoded.notification?.core?.lockStateChanged).toBe(7);
  });

  it("reads a keymap that protoc encoded, defaults filled in", () => {
    const wire = protocEncode(
      "Response",
      `requestResponse { requestId: 9 keymap { getKeymap {
         layers { id: 0 name: "Base" bindings { behaviorId: 1 param1: 458756 } bindings { } keyNames { keyPosition: 1 name: "复制" } sensorBindings { behaviorId: -2 } }
         layers { id: 5 deviceIcon: 1 }
         availableLayers: 3 maxLayerNameLength: 20 sensorCount: 1 sensorPositions: 3 } } }`,
    );
    const keymap = Response.decode(wire).requestResponse?.keymap?.getKeymap;
    expect(keymap).toEqual({
      layers: [
        {
          id: 0,
          name: "Base",
          bindings: [binding(1, 458756), binding(0)],
          keyNames: [{ keyPosition: 1, name: "复制" }],
          sensorBindings: [binding(-2)],
          deviceIcon: 0,
        },
        { id: 5, name: "", bindings: [], keyNames: [], sensorBindings: [], deviceIcon: 1 },
      ],
      availableLayers: 3,
      maxLayerNameLength: 20,
      sensorCount: 1,
      sensorPositions: [3],
    });
  });

  it("reads enum answers and notifications that protoc encoded", () => {
    const answer = Response.decode(
      protocEncode(
        "Response",
        "requestResponse { requestId: 1 keymap { setLayerBinding: SET_LAYER_BINDING_RESP_OK } }",
      ),
    ).requestResponse;
    expect(answer?.keymap?.setLayerBinding).toBe(keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK);
    const lock = Response.decode(
      protocEncode("Response", "notification { core { lockStateChanged: VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED } }"),
    ).notification;
    expect(lock?.core?.lockStateChanged).toBe(core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED);
    const unsaved = Response.decode(
      protocEncode("Response", "notification { keymap { unsavedChangesStatusChanged: false } }"),
    ).notification;
    expect(unsaved?.keymap?.unsavedChangesStatusChanged).toBe(false);
  });
});
