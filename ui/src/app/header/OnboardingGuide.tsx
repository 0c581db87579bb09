// Place of the first-run guide, which is built separately.
export function OnboardingGuide() {
  return null;
}
