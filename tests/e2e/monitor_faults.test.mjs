// Each fault switch of the stand-in monitor shows in the token panel, which recovers once it is removed.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openEditor } from "./keymapEditorPage.mjs";
import { freshHome, waitFor } from "./harness.mjs";
import { SLOW, pad, now, month, monitorFolder, seedMonitorFiles, stopStandIn, readMap, readMode, js, text, panelStatus, agentButton, pressAgent, setFault, MONITOR_ENV } from "./monitor-fixture.mjs";

describe("the token panel against the stand-in monitor's faults", { timeout: 600000 }, () => {
  const home = freshHome();
  let sim;
  let app;
  let driver;

  before(async () => {
    seedMonitorFiles(home);
    ({ sim, app, driver } = await openEditor([], { home, env: MONITOR_ENV }));
    await pressAgent(driver, "Claude");
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    await stopStandIn(home);
  });

  for (const fault of ["http500", "badjson", "slow", "hangup"]) {
    test(`the panel shows the monitor's ${fault} fault and recovers when it is gone`, async () => {
      await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data before the fault");
      const shown = await text(driver, "[data-testid=token-today]");
      await setFault(home, fault);
      // The first failure after a success is an error, the next ones offline; the last numbers stay.
      await waitFor(async () => (await panelStatus(driver)) === "error", SLOW, "the error state");
      assert.equal(await js(driver, "return document.querySelector('[data-testid=task-slots]')"), null);
      assert.equal(await text(driver, "[data-testid=token-today]"), shown);
      await waitFor(async () => (await panelStatus(driver)) === "offline", SLOW, "the offline state");
      assert.equal(await text(driver, "[data-testid=token-today]"), shown);
      await setFault(home, null);
      await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "recovered");
    });
  }

});
