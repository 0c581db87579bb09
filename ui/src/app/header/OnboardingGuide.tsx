// The four-slide first-run guide; finished once, it stays away unless the page is opened with ?onboarding=1.
import { Activity, Keyboard, Layers, MousePointerClick, X, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useI18n, type DictionaryKey } from "../../toolkit/i18n";
import { isInApp } from "../../toolkit/ipc";
import { Tooltip } from "../../toolkit/Tooltip";
import { PRIMARY_BUTTON, SECONDARY_BUTTON } from "./buttonStyles";
import { markOnboardingFinished, onboardingFinished, previewRequested } from "./onboardingStorage";

export { STORAGE_KEY } from "./onboardingStorage";

export const forcePreview = typeof window !== "undefined" && previewRequested(window.location.search);

interface Slide {
  icon: LucideIcon;
  title: DictionaryKey;
  body: DictionaryKey;
}

export const slides: readonly Slide[] = [
  { icon: Keyboard, title: "onboardingTitleConnect", body: "onboardingBodyConnect" },
  { icon: MousePointerClick, title: "onboardingTitleKeys", body: "onboardingBodyKeys" },
  { icon: Layers, title: "onboardingTitlePresets", body: "onboardingBodyPresets" },
  { icon: Activity, title: "onboardingTitleMonitor", body: "onboardingBodyMonitor" },
];

const pageStorage = () => window.localStorage;

function initiallyShown(): boolean {
  if (forcePreview) return true;
  if (!isInApp()) return false;
  return !onboardingFinished(pageStorage);
}

/** Holds the guide's dialog in the top layer, above any dialog that opened in the same render. */
function useGuideDialog(shown: boolean) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog || !shown) return;
    // Dialogs opened by this render's later effects would stack above it; open once they have run.
    let active = true;
    queueMicrotask(() => {
      if (!active || dialog.open) return;
      dialog.showModal();
      dialog.querySelector<HTMLElement>("[data-autofocus]")?.focus();
    });
    // The guide has no keyboard dismissal, and Escape must not reach the dialogs beneath it either.
    const refuseEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
    };
    const refuseCancel = (event: Event) => event.preventDefault();
    dialog.addEventListener("keydown", refuseEscape);
    dialog.addEventListener("cancel", refuseCancel);
    return () => {
      active = false;
      dialog.removeEventListener("keydown", refuseEscape);
      dialog.removeEventListener("cancel", refuseCancel);
      if (dialog.open) dialog.close();
    };
  }, [shown]);
  return ref;
}

export function OnboardingGuide() {
  const { t } = useI18n();
  const [shown, setShown] = useState(initiallyShown);
  const [index, setIndex] = useState(0);
  const forward = useRef<HTMLButtonElement>(null);
  const ref = useGuideDialog(shown);

  useEffect(() => {
    if (shown) forward.current?.focus();
  }, [shown, index]);

  if (!shown) return null;

  const finish = () => {
    markOnboardingFinished(pageStorage);
    setShown(false);
  };
  const slide = slides[index];
  const Icon = slide.icon;
  const last = index === slides.length - 1;

  return (
    <dialog
      ref={ref}
      aria-label={t("onboardingTitleConnect")}
      data-testid="onboarding-guide"
      className="m-auto max-h-[92vh] w-[min(48rem,calc(100vw-2rem))] overflow-hidden rounded-2xl border-0 bg-transparent p-0 text-base-content backdrop:bg-black/55 backdrop:backdrop-blur-sm"
    >
      <div className="relative flex max-h-[92vh] w-full flex-col overflow-auto rounded-2xl bg-base-100 shadow-2xl">
        <Tooltip label={t("onboardingSkip")}>
          <button
            type="button"
            aria-label={t("onboardingSkip")}
            data-testid="onboarding-skip"
            onClick={finish}
            className="absolute right-3 top-3 z-10 flex size-8 items-center justify-center rounded-full bg-base-100/80 text-base-content/70 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary"
          >
            <X size={16} aria-hidden />
          </button>
        </Tooltip>
        <div className="flex h-44 shrink-0 items-center justify-center bg-gradient-to-br from-primary/15 via-primary/5 to-transparent sm:h-56">
          <div className="flex size-24 items-center justify-center rounded-3xl bg-base-100 text-primary shadow-lg">
            <Icon size={48} strokeWidth={1.6} aria-hidden />
          </div>
        </div>
        <div className="flex flex-col gap-3 px-8 pb-6 pt-6">
          <div className="flex items-baseline justify-between gap-4">
            <h2 className="text-xl font-semibold" data-testid="onboarding-title">
              {t(slide.title)}
            </h2>
            <span className="shrink-0 text-sm tabular-nums text-base-content/50" data-testid="onboarding-counter">
              {index + 1} / {slides.length}
            </span>
          </div>
          <p className="min-h-[3.5rem] text-sm leading-6 text-base-content/75">{t(slide.body)}</p>
        </div>
        <div className="flex items-center justify-between gap-4 border-t border-base-300 px-8 py-4">
          <div className="flex items-center gap-1.5">
            {slides.map((_, dot) => (
              <button
                key={dot}
                type="button"
                aria-label={String(dot + 1)}
                aria-current={dot === index ? "step" : undefined}
                onClick={() => setIndex(dot)}
                className={`h-2 rounded-full outline-none transition-all focus-visible:ring-2 focus-visible:ring-primary ${
                  dot === index ? "w-6 bg-primary" : "w-2 bg-base-content/20 hover:bg-base-content/35"
                }`}
              />
            ))}
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              className={SECONDARY_BUTTON}
              disabled={index === 0}
              onClick={() => setIndex((i) => Math.max(0, i - 1))}
            >
              {t("onboardingBack")}
            </button>
            <button
              ref={forward}
              type="button"
              data-autofocus
              data-testid="onboarding-forward"
              className={PRIMARY_BUTTON}
              onClick={() => (last ? finish() : setIndex((i) => Math.min(slides.length - 1, i + 1)))}
            >
              {t(last ? "onboardingStart" : "onboardingNext")}
            </button>
          </div>
        </div>
      </div>
    </dialog>
  );
}
