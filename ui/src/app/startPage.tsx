import { createRoot, type Root } from "react-dom/client";
import { App } from "./App";
import { ErrorBoundary } from "../toolkit/ErrorBoundary";
import { LanguageProvider } from "../toolkit/i18n";
import { invoke } from "../toolkit/ipc";
import { markPressableStyleProvided } from "../toolkit/pressableStyle";
import { isFloatingRole, roleFromQuery, type WindowRole } from "./roles";
import { ToastProvider } from "../toolkit/toast";
import { FloatingDetailWindow, FloatingWindow } from "../floating";

function RoleComponent({ role }: { role: WindowRole }) {
  if (role === "floating") return <FloatingWindow />;
  if (role === "floating-detail") return <FloatingDetailWindow />;
  return <App />;
}

/** A connection left by an earlier load of the main page is closed; its answer does not matter. */
function closeStaleConnection(): void {
  try {
    invoke("transport_close").catch(() => undefined);
  } catch {
    // no command surface: nothing to close
  }
}

export function startPage(search: string, container: HTMLElement): { role: WindowRole; root: Root } {
  const role = roleFromQuery(search);
  if (isFloatingRole(role)) document.body.classList.add("lv-floating");
  else closeStaleConnection();

  markPressableStyleProvided();
  const root = createRoot(container);
  root.render(
    <ToastProvider>
      <LanguageProvider>
        <ErrorBoundary>
          <RoleComponent role={role} />
        </ErrorBoundary>
      </LanguageProvider>
    </ToastProvider>,
  );
  return { role, root };
}
