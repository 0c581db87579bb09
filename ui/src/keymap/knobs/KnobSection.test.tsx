import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { ALL } from "../behaviors/testBehaviors";
import { KnobSection, type KnobSectionProps } from "./KnobSection";

afterEach(cleanup);

const props = (roles: KnobSectionProps["roles"]): KnobSectionProps => ({
  sensors: [0],
  buttonBinding: { behaviorId: 1, param1: 0x00070004, param2: 0 },
  sensorBindings: [{ behaviorId: 12, param1: 0x000c00e9, param2: 0x000c00ea }],
  defaults: new Map(),
  behaviors: ALL,
  layers: [{ id: 0, name: "Base" }],
  roles,
  macros: [],
  onButtonBindingChange: () => undefined,
  onSensorBindingChange: () => undefined,
  onTableOpenChange: () => undefined,
  sensitivity: 3,
  onSensitivityMove: () => undefined,
  sensitivityFailed: false,
});

it.each([
  ["with the pair behaviours", { keyPress: 1, keyPair: 12, scrollPair: 12 }, false],
  ["without them", { keyPress: 1 }, true],
])("keeps the push button editable on firmware %s", (_what, roles, hint) => {
  render(<KnobSection {...props(roles)} />);
  expect(screen.getByTestId("knob-button-binding").querySelector("[data-testid=behavior-button]")).toBeTruthy();
  expect(screen.queryByText("请更新固件后再自定义旋钮的转动动作。") !== null).toBe(hint);
  expect(screen.getByTestId("knob-sensitivity-slider")).toBeTruthy();
});
