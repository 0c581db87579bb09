import { Component, type ErrorInfo, type ReactNode } from "react";

interface State {
  error: unknown;
  hasError: boolean;
}

/** Replaces a subtree whose rendering failed with a bilingual error screen and a reload button. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { error: null, hasError: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, hasError: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Uncaught UI error", error, info.componentStack);
  }

  private reload = () => {
    this.setState({ error: null, hasError: false });
    window.location.reload();
  };

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return (
      <div
        role="alert"
        data-testid="error-screen"
        className="flex h-full min-h-full flex-col gap-3 bg-base-100 p-6 text-base-content"
      >
        <p className="text-2xl font-semibold">界面出现异常 / UI error</p>
        <p className="break-all text-xs opacity-70">{String(this.state.error)}</p>
        <div>
          <button
            type="button"
            onClick={this.reload}
            className="rounded-lg bg-primary px-4 py-2 text-sm font-medium text-primary-content hover:opacity-90"
          >
            重新加载 / Reload
          </button>
        </div>
      </div>
    );
  }
}
