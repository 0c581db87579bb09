// @vitest-environment node
// The remote presets read from the loopback HTTPS store, as a page outside the desktop shell reads them.
import { afterEach, describe, expect, it, vi } from "vitest";
import { browserPresetTexts, loadOfficialPresetsFromOss } from "./remotePresets";
import { startLoopbackStore, type LoopbackStore } from "./testSupport/loopbackStore";

vi.setConfig({ testTimeout: 30_000 });

const INDEX = "Lumivorne/layers/index.json";
const preset = (id: string, name = id) =>
  JSON.stringify({ schema: 1, id, name, keys: [{ keyPosition: 0, behavior: "Key Press", param1: 4 }] });

let store: LoopbackStore | undefined;
afterEach(async () => {
  await store?.stop();
  store = undefined;
});

describe("remote presets from the object store", () => {
  it("reads the index and every file, never more than 4 requests in flight", async () => {
    const ids = Array.from({ length: 10 }, (_, i) => `remote-${i}`);
    const objects: Record<string, string> = {
      [INDEX]: JSON.stringify({ presets: ids.map((id, i) => (i === 3 ? { id, file: `sub/${id}.json` } : { id })) }),
      ...Object.fromEntries(
        ids.map((id, i) => [`Lumivorne/layers/${i === 3 ? "sub/" : ""}${id}.json`, preset(id, `名 ${i}`)]),
      ),
    };
    // The store answers no file before four are asked for at once.
    store = await startLoopbackStore(objects, { gate: 4, gateExcept: `/${INDEX}` });
    const presets = await loadOfficialPresetsFromOss(browserPresetTexts(store.indexUrl, store.fetch));
    expect(presets.map((p) => [p.id, p.name, p.source, p.keys[0].behavior])).toEqual(
      ids.map((id, i) => [id, `名 ${i}`, "official", "kp"]),
    );
    expect(store.requests()).toHaveLength(11);
    expect(store.requests()[0]).toBe(`/${INDEX}`);
    expect(store.peak()).toBe(4);
  });

  it.each([
    [
      "a file that fails validation",
      {
        "Lumivorne/layers/b.json": JSON.stringify({
          schema: 1,
          id: "b",
          name: "b",
          keys: [{ keyPosition: 0, behavior: "kp!" }],
        }),
      },
      "bad preset schema",
    ],
    ["a file that is not JSON", { "Lumivorne/layers/b.json": "<html>" }, "JSON"],
    ["a missing file", {}, "HTTP 404"],
  ])("leaves the remote list out for %s", async (_case, files, error) => {
    store = await startLoopbackStore({
      [INDEX]: JSON.stringify({ presets: [{ id: "a" }, { id: "b" }] }),
      "Lumivorne/layers/a.json": preset("a"),
      ...files,
    });
    await expect(loadOfficialPresetsFromOss(browserPresetTexts(store.indexUrl, store.fetch))).rejects.toThrow(error);
  });
});
