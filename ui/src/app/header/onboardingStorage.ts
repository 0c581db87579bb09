// Whether the first-run guide was finished, kept in local storage; an unreadable store counts as not finished.
export const STORAGE_KEY = "lv.onboarding.v1";
const FINISHED = "1";

export function onboardingFinished(storage: () => Storage): boolean {
  try {
    return storage().getItem(STORAGE_KEY) === FINISHED;
  } catch {
    return false;
  }
}

export function markOnboardingFinished(storage: () => Storage): void {
  try {
    storage().setItem(STORAGE_KEY, FINISHED);
  } catch {
    // the guide still hides for this page's life
  }
}

/** The page was opened with `?onboarding=1`. */
export function previewRequested(search: string): boolean {
  return new URLSearchParams(search).get("onboarding") === "1";
}
