import "./styles/app.css";
import "./toolkit/theme";
import { createRoot } from "react-dom/client";
import { useI18n } from "./toolkit/i18n";

// No language provider here: the download page always shows the default language.
function DownloadPage() {
  const { t } = useI18n();
  return (
    <main
      data-testid="download-root"
      className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center"
    >
      <h1 className="text-2xl font-semibold">{t("appName")}</h1>
      <p className="text-sm text-base-content/70">{t("downloadApp")}</p>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(<DownloadPage />);
