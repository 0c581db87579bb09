// The application update dialog and the download page in the real application, against an HTTPS object
// store on loopback (the build's test store seam): the manifest verified by the back end, the installer streamed into ~/Downloads
// with its percent on the download button, and the folder opened once it is saved.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { events, recordEvents, startApp, TEST_APP, waitFor, screenshot } from "./harness.mjs";
import { chooseRow, closeDialog, openOptionsMenu } from "./headerPage.mjs";
import { sha256Hex, startHoldingStore } from "./loopbackStore.mjs";

const WINDOWS_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const MAC_UA = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const EXE = randomBytes(3 * 1024 * 1024 + 5);
const DMG = randomBytes(512 * 1024);
const EXE_PATH = "/Lumivorne/app/windows/1.2.0/Lumivorne-Setup.exe";

let store;
let app;
// What the application asked xdg-open to open, one argument a line; the desktop's own would start a file manager.
const opener = mkdtempSync(join(tmpdir(), "lv-xdg-open-"));
const OPENED = join(opener, "opened.txt");
writeFileSync(join(opener, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >>"${OPENED}"\n`);
chmodSync(join(opener, "xdg-open"), 0o755);
const opened = () => (existsSync(OPENED) ? readFileSync(OPENED, "utf8").split("\n").filter(Boolean) : []);

before(async () => {
  store = await startHoldingStore();
  store.put(EXE_PATH, EXE, { holdAfter: 1024 * 1024 });
  store.put("/Lumivorne/app/macos/Lumivorne.dmg", DMG);
  store.publishManifest("Lumivorne/app/latest.json", {
    version: "1.2.0",
    app_version: "1.2.0",
    notes: "Calmer update dialog\nFaster keymap loading",
    platforms: {
      windows: {
        files: [
          { name: "1.2.0/Lumivorne-Setup.exe", sha256: sha256Hex(EXE), url: "https://dl.lumivorne.test/Lumivorne-Setup.exe" },
          { name: "Lumivorne-Setup.msi", sha256: sha256Hex(EXE), url: "https://dl.lumivorne.test/Lumivorne-Setup.msi" },
        ],
      },
      macos: { files: [{ name: "Lumivorne.dmg", sha256: sha256Hex(DMG), url: "https://dl.lumivorne.test/Lumivorne.dmg" }] },
    },
  });
  app = await startApp({ binary: TEST_APP, env: { ...store.env, PATH: `${opener}:${process.env.PATH}` } });
  await pageLoaded();
});

after(async () => {
  await app?.stop();
  await store?.close();
});

async function pageLoaded() {
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000, "page load");
}

const modalText = () =>
  app.driver.executeScript("return document.querySelector('[data-testid=client-update-modal]')?.innerText ?? ''");
const testIdText = (id) =>
  app.driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.innerText ?? null`);

/**
 * Reloads the page in a language and theme as a computer with `userAgent`, leaves the connect dialog the page
 * opens at start, and opens the update dialog from the options menu, as a user does.
 */
async function openDialog({ userAgent, lang, theme }) {
  const { driver } = app;
  await driver.executeScript(
    (l, t) => {
      localStorage.setItem("vantrel-studio-language", l);
      localStorage.setItem("lv.theme", t);
    },
    lang,
    theme,
  );
  await driver.navigate().refresh();
  await pageLoaded();
  // The dialog reads the platform from the browser's user agent.
  if (userAgent)
    await driver.executeScript("const ua = arguments[0]; Object.defineProperty(navigator, 'userAgent', { configurable: true, get: () => ua });", userAgent);
  await waitFor(() => driver.executeScript("return !!document.querySelector('dialog[open]')"), 15000, "the connect dialog");
  await closeDialog(driver);
  await openOptionsMenu(driver);
  await chooseRow(driver, "menu-clientUpdate");
  await waitFor(() => driver.executeScript("return !!document.querySelector('dialog[open] [data-testid=client-update-modal]')"), 15000, "the update dialog");
  await recordEvents(driver, ["client_download_progress"]);
}

const downloads = () => join(app.home, "Downloads");

test("on Windows the dialog downloads the verified installer into Downloads with its progress", async () => {
  await openDialog({ userAgent: WINDOWS_UA, lang: "zh", theme: "light" });
  await waitFor(async () => (await modalText()).includes("发现新版本。"), 15000, "the update result");
  const text = await modalText();
  assert.match(text, /当前版本\s+1\.1\.5/);
  assert.match(text, /最新版本\s+1\.2\.0/);
  assert.equal(
    await app.driver.executeScript("return document.querySelector('[data-testid=client-release-notes]').textContent"),
    "Calmer update dialog\nFaster keymap loading",
  );
  assert.equal(await testIdText("client-download"), "下载 Windows 版");

  await app.driver.executeScript("document.querySelector('[data-testid=client-download]').click()");
  // The store holds the body after its first MiB: the button shows a part of it.
  const shown = await waitFor(async () => {
    const label = await testIdText("client-download");
    const percent = Number(/(\d+)%/.exec(label ?? "")?.[1] ?? 0);
    return percent > 0 && percent < 100 && label;
  }, 15000, "a percent between 0 and 100");
  assert.match(shown, /^正在下载 \d+%$/);
  assert.equal(await app.driver.executeScript("return document.querySelector('[data-testid=client-download]').disabled"), true);
  assert.equal(await app.driver.executeScript("return document.querySelector('[role=progressbar]')"), null);
  assert.ok(existsSync(join(downloads(), ".Lumivorne-Setup.exe.download")), "the hidden temporary file while downloading");
  assert.ok(!existsSync(join(downloads(), "Lumivorne-Setup.exe")));
  await screenshot(app.driver, "client-update-downloading-zh-light.png");

  store.release(EXE_PATH);
  const outcome = await waitFor(() => testIdText("client-download-outcome"), 30000, "the download's outcome");
  assert.equal(outcome, `已保存到 ${join(downloads(), "Lumivorne-Setup.exe")}`);
  assert.deepEqual(readdirSync(downloads()), ["Lumivorne-Setup.exe"]);
  assert.ok(readFileSync(join(downloads(), "Lumivorne-Setup.exe")).equals(EXE));
  assert.equal(store.requests.filter((p) => p === EXE_PATH).length, 1);
  // The saved installer's folder is opened, not the file shown inside it.
  assert.deepEqual(await waitFor(() => opened().length && opened(), 15000, "the folder opened"), [downloads()]);

  const progress = (await events(app.driver)).map((e) => e.payload);
  assert.ok(progress.length >= 2, `progress events: ${progress.length}`);
  for (let i = 1; i < progress.length; i++) assert.ok(progress[i].downloaded > progress[i - 1].downloaded);
  assert.deepEqual(progress.at(-1), { downloaded: EXE.length, total: EXE.length, percent: 100, filename: "Lumivorne-Setup.exe" });
  await screenshot(app.driver, "client-update-done-zh-light.png");
});

test("on macOS the dialog downloads the disk image", async () => {
  await openDialog({ userAgent: MAC_UA, lang: "en", theme: "dark" });
  await waitFor(async () => (await testIdText("client-download")) === "Download for macOS", 15000, "the macOS button");
  await app.driver.executeScript("document.querySelector('[data-testid=client-download]').click()");
  const outcome = await waitFor(() => testIdText("client-download-outcome"), 30000, "the download's outcome");
  assert.equal(outcome, `Saved to ${join(downloads(), "Lumivorne.dmg")}`);
  assert.ok(readFileSync(join(downloads(), "Lumivorne.dmg")).equals(DMG));
  await screenshot(app.driver, "client-update-done-en-dark.png");
});

test("on this Linux computer the dialog warns and offers no download", async () => {
  await openDialog({ lang: "en", theme: "light" });
  await waitFor(async () => (await modalText()).includes("A new version is available."), 15000, "the update result");
  assert.match(await modalText(), /Updates for Linux are no longer offered here/);
  assert.equal(await testIdText("client-download"), null);
  await screenshot(app.driver, "client-update-linux-en-light.png");
});

test("the download page inside the application lists the installers from the verified manifest", async () => {
  await app.driver.executeScript("localStorage.setItem('lv.theme', 'dark')");
  await app.driver.get("lumivorne://localhost/download.html");
  await pageLoaded();
  const links = await waitFor(async () => {
    const found = await app.driver.executeScript(
      "return [...document.querySelectorAll('[data-testid=download-all] a')].map((a) => [a.innerText.trim(), a.getAttribute('href')])",
    );
    return found.length ? found : null;
  }, 15000, "the download links");
  assert.deepEqual(links, [
    ["Windows (exe)", "https://dl.lumivorne.test/Lumivorne-Setup.exe"],
    ["Windows (msi)", "https://dl.lumivorne.test/Lumivorne-Setup.msi"],
    ["macOS", "https://dl.lumivorne.test/Lumivorne.dmg"],
  ]);
  assert.equal(await testIdText("download-version"), "1.2.0");
  assert.equal(await app.driver.getTitle(), "Vantrel Studio - Download");
  await screenshot(app.driver, "download-page-app-dark.png");
});
