import { afterEach, describe, expect, it } from "vitest";
import { APP_MANIFEST_URL, FIRMWARE_MANIFEST_URL, LAYER_PRESETS_INDEX_URL, STORE_HOST } from "../toolkit/content";
import { fakeNetwork, resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { FirmwareUpdateError, downloadFirmwareFile, fetchFirmwareManifest, loadJson, sha256Hex } from "./updates";

const IMAGE = new TextEncoder().encode("UF2 image bytes");
// sha256sum of "UF2 image bytes"
const IMAGE_SHA = "4ddbd6f08c6df3c06898c2c995a56124c831f99ea32bad9a770e6e2a91f99199";
const OTHER_SHA = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

afterEach(resetFakeNetwork);

describe("sha256Hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
  ])("of %j", async (text, hash) => {
    expect(await sha256Hex(new TextEncoder().encode(text))).toBe(hash);
  });
});

describe("store addresses", () => {
  it("are on the store host", () => {
    expect(FIRMWARE_MANIFEST_URL).toBe(`https://${STORE_HOST}/Lumivorne/fw/latest.json`);
    expect(LAYER_PRESETS_INDEX_URL).toBe(`https://${STORE_HOST}/Lumivorne/layers/index.json`);
    expect(APP_MANIFEST_URL).toBe(`https://${STORE_HOST}/Lumivorne/app/latest.json`);
  });
});

describe("fetchFirmwareManifest", () => {
  it.each([
    ['{"version":"fw-20250301","files":[]}', null],
    ['{"version":"fw-20250301","files":{}}', "BAD_MANIFEST"],
    ['{"files":[]}', "BAD_MANIFEST"],
    ['{"version":20250301,"files":[]}', "BAD_MANIFEST"],
    ["[]", "BAD_MANIFEST"],
    ["null", "BAD_MANIFEST"],
  ])("in the app reads the verified text %s", async (text, error) => {
    fakeNetwork({ inApp: true, commands: { fetch_firmware_manifest: () => text } });
    const result = fetchFirmwareManifest();
    if (error) {
      await expect(result).rejects.toThrow(new FirmwareUpdateError(error as "BAD_MANIFEST"));
    } else {
      await expect(result).resolves.toEqual(JSON.parse(text));
    }
  });

  it("passes the back end's error text through", async () => {
    fakeNetwork({
      inApp: true,
      commands: {
        fetch_firmware_manifest: () => {
          throw new Error("Manifest signature verification failed");
        },
      },
    });
    await expect(fetchFirmwareManifest()).rejects.toBe("Manifest signature verification failed");
  });

  it("lets a parse error through unchanged", async () => {
    fakeNetwork({ inApp: true, commands: { fetch_firmware_manifest: () => "{not json" } });
    await expect(fetchFirmwareManifest()).rejects.toBeInstanceOf(SyntaxError);
  });

  it("in a browser reads the store address and reports its status", async () => {
    const net = fakeNetwork({
      inApp: false,
      urls: { [FIRMWARE_MANIFEST_URL]: { body: { version: "fw-20250301", files: [] } } },
    });
    await expect(fetchFirmwareManifest()).resolves.toEqual({ version: "fw-20250301", files: [] });
    expect(net.requests).toEqual([FIRMWARE_MANIFEST_URL]);

    fakeNetwork({ inApp: false, urls: { [FIRMWARE_MANIFEST_URL]: { status: 503 } } });
    await expect(fetchFirmwareManifest()).rejects.toThrow(new FirmwareUpdateError("HTTP 503"));
  });
});

describe("downloadFirmwareFile", () => {
  it.each([
    ["missing", undefined],
    ["63 digits", IMAGE_SHA.slice(1)],
    ["65 digits", IMAGE_SHA + "0"],
    ["not hexadecimal", "g" + IMAGE_SHA.slice(1)],
    ["blank-padded", ` ${IMAGE_SHA}`],
  ])("refuses a %s hash without any request", async (_, sha256) => {
    for (const inApp of [true, false]) {
      const net = fakeNetwork({ inApp });
      await expect(
        downloadFirmwareFile({ name: "quorin_ac-nrfmicro_13-fw.uf2", sha256, url: "https://x/y" }),
      ).rejects.toThrow(new FirmwareUpdateError("HASH_MISSING"));
      expect(net.requests).toEqual([]);
    }
  });

  it("in the app lets the back end download and check the image", async () => {
    const hash = IMAGE_SHA;
    const net = fakeNetwork({ inApp: true, commands: { download_firmware_asset: () => Array.from(IMAGE) } });
    const progress: [number, number][] = [];
    const bytes = await downloadFirmwareFile(
      { name: "quorin_ac-nrfmicro_13-fw.uf2", sha256: hash.toUpperCase() },
      (r, t) => progress.push([r, t]),
    );
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual(Array.from(IMAGE));
    expect(progress).toEqual([[IMAGE.length, IMAGE.length]]);
    expect(net.commandArgs.download_firmware_asset).toEqual([
      { name: "quorin_ac-nrfmicro_13-fw.uf2", sha256: hash.toUpperCase() },
    ]);
  });

  it("in a browser checks the hash itself", async () => {
    const hash = IMAGE_SHA;
    const url = "https://cdn.example/quorin_ac-nrfmicro_13-fw.uf2";
    fakeNetwork({ inApp: false, urls: { [url]: { bytes: IMAGE } } });
    const file = { name: "quorin_ac-nrfmicro_13-fw.uf2", url };
    expect(Array.from(await downloadFirmwareFile({ ...file, sha256: hash.toUpperCase() }))).toEqual(Array.from(IMAGE));
    await expect(downloadFirmwareFile({ ...file, sha256: OTHER_SHA })).rejects.toThrow(
      new FirmwareUpdateError("HASH_MISMATCH"),
    );

    const net = fakeNetwork({ inApp: false, urls: { [url]: { status: 404 } } });
    await expect(downloadFirmwareFile({ name: file.name, sha256: hash })).rejects.toThrow(
      "Firmware file has no download address",
    );
    expect(net.requests).toEqual([]);

    await expect(downloadFirmwareFile({ ...file, sha256: hash })).rejects.toThrow(new FirmwareUpdateError("HTTP 404"));
  });
});

describe("loadJson", () => {
  it("in the app reads only the two manifests, unchecked", async () => {
    fakeNetwork({
      inApp: true,
      commands: { fetch_app_manifest: () => '{"version":"1.1.6"}', fetch_firmware_manifest: () => '{"files":{}}' },
    });
    await expect(loadJson(APP_MANIFEST_URL)).resolves.toEqual({ version: "1.1.6" });
    await expect(loadJson(FIRMWARE_MANIFEST_URL)).resolves.toEqual({ files: {} });
    await expect(loadJson(LAYER_PRESETS_INDEX_URL)).rejects.toThrow("Unsupported manifest resource");
  });

  it("in a browser fetches the address", async () => {
    fakeNetwork({ inApp: false, urls: { [APP_MANIFEST_URL]: { body: { version: "1.1.6" } } } });
    await expect(loadJson(APP_MANIFEST_URL)).resolves.toEqual({ version: "1.1.6" });
    await expect(loadJson(FIRMWARE_MANIFEST_URL)).rejects.toThrow(new Error("HTTP 404"));
  });
});
