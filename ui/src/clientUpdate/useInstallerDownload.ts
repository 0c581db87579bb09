// The installer download of the update dialog: its progress from the back end's events, its outcome.
import { useCallback, useEffect, useRef, useState } from "react";
import type { InstallerFile } from "../firmware";
import { clientDownloadInstaller } from "../toolkit/content";
import { isInApp, listen } from "../toolkit/ipc";
import type { ClientPlatform } from "./detectPlatform";

export type DownloadProgress =
  | { phase: "downloading"; percent: number }
  | { phase: "done"; percent: 100; path: string }
  | { phase: "error"; error: string };

interface ClientDownloadProgressEvent {
  downloaded: number;
  total: number | null;
  percent: number | null;
  filename: string;
}

const SHA256_FORM = /^[0-9a-fA-F]{64}$/;
export const MISSING_SHA256 = "缺少有效的安装包 SHA-256";

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function useInstallerDownload() {
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const downloading = useRef(false);

  useEffect(() => {
    if (!isInApp()) return;
    let stop: (() => void) | undefined;
    let gone = false;
    void listen<ClientDownloadProgressEvent>("client_download_progress", ({ payload }) => {
      const percent = payload?.percent;
      if (typeof percent !== "number") return;
      // Only a running download moves: an event that arrives after the outcome changes nothing.
      setProgress((shown) => (shown?.phase === "downloading" ? { phase: "downloading", percent } : shown));
    }).then(
      (off) => (gone ? off() : (stop = off)),
      (e) => console.error("Could not listen to download progress", e),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const start = useCallback(async (platform: ClientPlatform, installer: InstallerFile | undefined) => {
    if (!installer || downloading.current) return;
    downloading.current = true;
    setProgress({ phase: "downloading", percent: 0 });
    try {
      const sha256 = installer.sha256;
      if (typeof sha256 !== "string" || !SHA256_FORM.test(sha256)) throw new Error(MISSING_SHA256);
      const path = await clientDownloadInstaller(platform, installer.name, sha256);
      setProgress({ phase: "done", percent: 100, path });
    } catch (e) {
      setProgress({ phase: "error", error: messageOf(e) });
    } finally {
      downloading.current = false;
    }
  }, []);

  return { progress, start };
}
