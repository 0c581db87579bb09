import { useI18n } from "./i18n";

/** Frame of the main window until the application frame takes its place. */
export function App() {
  const { t } = useI18n();
  return (
    <main data-testid="app-root" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <h1 className="text-2xl font-semibold">{t("welcome")}</h1>
      <p className="text-base font-medium">{t("notConnectedTitle")}</p>
      <p className="max-w-md text-sm text-base-content/70">{t("notConnectedDesc")}</p>
    </main>
  );
}
