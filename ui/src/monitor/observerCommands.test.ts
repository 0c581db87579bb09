import { afterEach, expect, it } from "vitest";
import { fakeNetwork, resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { deepseekObserverInstall, deepseekObserverUninstall, traeObserverStart } from "./observerCommands";

afterEach(resetFakeNetwork);

it.each([
  [undefined, null],
  ["   ", null],
  ["  /opt/trae/trae  ", "/opt/trae/trae"],
])("a path of %j is sent as %j", async (given, sent) => {
  const net = fakeNetwork({
    inApp: true,
    commands: {
      trae_observer_start: () => null,
      deepseek_observer_install: () => null,
      deepseek_observer_uninstall: () => null,
    },
  });
  await traeObserverStart(given);
  await deepseekObserverInstall(given);
  await deepseekObserverUninstall(given);
  expect(net.commandArgs.trae_observer_start).toEqual([{ exePath: sent }]);
  expect(net.commandArgs.deepseek_observer_install).toEqual([{ cliPath: sent }]);
  expect(net.commandArgs.deepseek_observer_uninstall).toEqual([{ cliPath: sent }]);
});

it("passes a refusal's text through", async () => {
  fakeNetwork({
    inApp: true,
    commands: { trae_observer_start: () => Promise.reject(new Error("当前仅支持 Windows TRAE 观察器")) },
  });
  await expect(traeObserverStart()).rejects.toBe("当前仅支持 Windows TRAE 观察器");
});
