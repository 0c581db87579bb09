// One centred line naming the product and its maker.
export const COMPANY_NAME: string = import.meta.env.VITE_LV_COMPANY_NAME || "Lumivorne Ltd.";

export function AppFooter() {
  return (
    <footer data-testid="app-footer" className="bg-base-200 px-2 py-1 text-center text-xs text-base-content/70">
      {`Lumivorne - ${COMPANY_NAME}`}
    </footer>
  );
}
