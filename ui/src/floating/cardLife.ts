// The task card's life on the capsule page: opening after a short hover, fading out before it goes,
// and staying while the pointer or the focus is on it. A generation count makes late timers harmless.

export const OPEN_DELAY_MS = 180;
export const CLOSE_DELAY_MS = 160;
export const FADE_OUT_MS = 120;

export interface CardHost {
  /** False while click-through is on or a press is in progress. */
  canOpen(): boolean;
  pressing(): boolean;
  mounted(): boolean;
  reducedMotion(): boolean;
  select(slot: number | null): void;
  /** Lays the capsule out with or without the card; settles once applied. */
  expand(open: boolean): Promise<unknown>;
  setVisible(visible: boolean): void;
  setFocusRequested(requested: boolean): void;
}

type Timer = ReturnType<typeof setTimeout>;

export class CardLife {
  cardHasFocus = false;
  keyboardOpened = false;
  private generation = 0;
  private openTimer: Timer | null = null;
  private closeTimer: Timer | null = null;
  private collapseTimer: Timer | null = null;
  private frame: number | null = null;

  constructor(private readonly host: CardHost) {}

  open(slot: number, immediate = false): void {
    if (!this.host.canOpen()) return;
    this.cancelAll();
    const generation = ++this.generation;
    const opening = () => {
      this.openTimer = null;
      this.host.select(slot);
      this.host.expand(true).then(
        () => {
          if (generation !== this.generation || !this.host.mounted() || this.host.pressing()) return;
          this.frame = requestAnimationFrame(() => {
            this.frame = null;
            if (generation === this.generation) this.host.setVisible(true);
          });
        },
        () => {}, // the placement reports its own failures
      );
    };
    if (immediate) opening();
    else this.openTimer = setTimeout(opening, OPEN_DELAY_MS);
  }

  close(immediate = false): void {
    this.cancelAll();
    this.generation++;
    this.cardHasFocus = false;
    this.keyboardOpened = false;
    this.host.setFocusRequested(false);
    this.host.setVisible(false);
    const collapse = () => {
      this.collapseTimer = null;
      this.host.select(null);
      this.host.expand(false).catch(() => {});
    };
    if (immediate || this.host.reducedMotion()) collapse();
    else this.collapseTimer = setTimeout(collapse, FADE_OUT_MS);
  }

  scheduleClose(): void {
    if (this.cardHasFocus || this.keyboardOpened) return;
    this.clear("openTimer");
    this.clear("closeTimer");
    this.closeTimer = setTimeout(() => {
      this.closeTimer = null;
      this.close();
    }, CLOSE_DELAY_MS);
  }

  /** The pointer or the focus reached the card: it stays, and shows if it was fading. */
  keep(byFocus: boolean): void {
    if (byFocus) {
      this.cardHasFocus = true;
      this.keyboardOpened = false;
      this.host.setFocusRequested(false);
    }
    this.cancelTimers();
    this.host.setVisible(true);
  }

  /** A press on the capsule cancels what the hover had started. */
  interrupt(): void {
    this.cancelAll();
    this.generation++;
  }

  dispose(): void {
    this.interrupt();
  }

  private cancelTimers(): void {
    this.clear("openTimer");
    this.clear("closeTimer");
    this.clear("collapseTimer");
  }

  private cancelAll(): void {
    this.cancelTimers();
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  private clear(timer: "openTimer" | "closeTimer" | "collapseTimer"): void {
    const t = this[timer];
    if (t !== null) clearTimeout(t);
    this[timer] = null;
  }
}
