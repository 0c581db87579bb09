// The download page: the installers of the current release as plain links, for use in a web browser.
import { useEffect, useState } from "react";
import { Download } from "lucide-react";
import { pkg, useI18n, type Translate } from "../../toolkit/i18n";
import {
  DOWNLOAD_KINDS,
  PLATFORM_DOWNLOADS,
  PLATFORM_INFO,
  PLATFORM_ORDER,
  detectDownloadPlatform,
  findDownloadUrl,
  type DownloadKind,
  type DownloadPlatform,
} from "./downloadTables";
import { installerUrls, loadDownloadManifest } from "./loadDownloadManifest";
import { PlatformLogo } from "./PlatformLogo";

export function DownloadPage() {
  const { t } = useI18n();
  const [platform] = useState<DownloadPlatform>(() => detectDownloadPlatform());
  const kinds = PLATFORM_DOWNLOADS[platform];
  const [allOpen, setAllOpen] = useState(kinds.length === 0);
  const [urls, setUrls] = useState<string[]>([]);
  const [version, setVersion] = useState<string>(pkg.version);
  const [unavailable, setUnavailable] = useState(false);

  useEffect(() => {
    let current = true;
    loadDownloadManifest().then(
      (manifest) => {
        if (!current) return;
        setUrls(installerUrls(manifest));
        if (typeof manifest.version === "string") setVersion(manifest.version);
      },
      (e) => {
        console.error("Failed to load download manifest", e);
        if (current) setUnavailable(true);
      },
    );
    return () => {
      current = false;
    };
  }, []);

  const known = urls.length > 0;
  return (
    <main
      data-testid="download-root"
      className="flex min-h-full flex-col items-center justify-center gap-6 bg-base-200/40 px-6 py-10 text-center"
    >
      <div className="flex flex-col items-center gap-2">
        <img src="/logo.png" alt="Lumivorne" className="size-20 rounded-2xl shadow-sm" />
        <h1 className="text-2xl font-semibold">Lumivorne Studio</h1>
        <p data-testid="download-version" className="text-sm text-base-content/60 tabular-nums">
          {version}
        </p>
      </div>
      <section
        data-testid="download-card"
        className="flex w-[min(440px,100%)] flex-col items-stretch gap-3 rounded-2xl border border-base-300 bg-base-100 p-6 shadow-sm"
      >
        {unavailable ? (
          <p role="alert" className="text-sm text-base-content/70">
            {t("downloadUnavailable")}
          </p>
        ) : !known ? (
          <p role="status" className="text-sm text-base-content/70">
            {t("loadingDownloads")}
          </p>
        ) : (
          kinds.map((kind, index) => (
            <PrimaryDownload key={kind} platform={platform} kind={kind} urls={urls} primary={index === 0} t={t} />
          ))
        )}
        {kinds.length > 0 && known && (
          <button
            type="button"
            data-testid="download-toggle-all"
            aria-expanded={allOpen}
            onClick={() => setAllOpen((open) => !open)}
            className="self-center rounded-md px-2 py-1 text-sm font-medium text-primary outline-none hover:bg-primary/10 focus-visible:ring-2 focus-visible:ring-primary"
          >
            {allOpen ? t("hideAllDownloads") : t("showAllDownloads")}
          </button>
        )}
        {allOpen && <AllDownloads urls={urls} separated={kinds.length > 0} />}
      </section>
    </main>
  );
}

interface PrimaryDownloadProps {
  platform: DownloadPlatform;
  kind: DownloadKind;
  urls: string[];
  primary: boolean;
  t: Translate;
}

function PrimaryDownload({ platform, kind, urls, primary, t }: PrimaryDownloadProps) {
  const url = findDownloadUrl(urls, DOWNLOAD_KINDS[kind].pattern);
  const label = (
    <>
      <PlatformLogo icon={PLATFORM_INFO[platform].icon} />
      <span>
        {t("downloadFor")} {DOWNLOAD_KINDS[kind].name}
      </span>
    </>
  );
  const shape = "flex h-12 items-center justify-center gap-2.5 rounded-xl px-5 text-base font-medium";
  if (!url)
    return (
      <span
        data-testid={`download-${kind}`}
        aria-disabled="true"
        className={`${shape} bg-base-200 text-base-content/40`}
      >
        {label}
      </span>
    );
  const look = primary
    ? "bg-primary text-primary-content hover:brightness-110"
    : "border border-base-300 bg-base-100 text-base-content hover:bg-base-200";
  return (
    <a
      data-testid={`download-${kind}`}
      href={url}
      className={`${shape} ${look} outline-none focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2`}
    >
      {label}
    </a>
  );
}

// Below the platform's own buttons a rule sets the list apart; alone in the card it needs none.
function AllDownloads({ urls, separated }: { urls: string[]; separated: boolean }) {
  return (
    <ul
      data-testid="download-all"
      className={`flex flex-col gap-1 text-left text-sm ${separated ? "border-t border-base-300 pt-3" : ""}`}
    >
      {PLATFORM_ORDER.flatMap((platform) =>
        PLATFORM_DOWNLOADS[platform].map((kind) => {
          const url = findDownloadUrl(urls, DOWNLOAD_KINDS[kind].pattern);
          return (
            <li key={`${platform}-${kind}`}>
              {url ? (
                <a
                  data-testid={`download-all-${kind}`}
                  href={url}
                  className="flex items-center gap-2 rounded-md px-2 py-1.5 text-primary outline-none hover:bg-primary/10 focus-visible:ring-2 focus-visible:ring-primary"
                >
                  <Download aria-hidden="true" className="size-4" />
                  {DOWNLOAD_KINDS[kind].name}
                </a>
              ) : (
                <span
                  data-testid={`download-all-${kind}`}
                  aria-disabled="true"
                  className="flex items-center gap-2 px-2 py-1.5 text-base-content/40"
                >
                  <Download aria-hidden="true" className="size-4" />
                  {DOWNLOAD_KINDS[kind].name}
                </span>
              )}
            </li>
          );
        }),
      )}
    </ul>
  );
}
