// The USB HID Usage Tables' own names and usage kinds for the Keyboard/Keypad and Consumer pages,
// taken from the machine-readable edition that the build bundles as a module.
import tables from "../../../data/hid-usage-tables.json";

export const KEYBOARD_PAGE = 7;
export const CONSUMER_PAGE = 12;

export interface HidUsage {
  id: number;
  name: string;
  kinds: string[];
}

export interface HidUsagePage {
  id: number;
  name: string;
  usages: HidUsage[];
}

export const UsagePages: HidUsagePage[] = tables.UsagePages.filter(
  (page) => page.Id === KEYBOARD_PAGE || page.Id === CONSUMER_PAGE,
).map((page) => ({
  id: page.Id,
  name: page.Name,
  usages: page.UsageIds.map((usage) => ({ id: usage.Id, name: usage.Name, kinds: usage.Kinds })),
}));

const usagesByPage = new Map(UsagePages.map((page) => [page.id, new Map(page.usages.map((u) => [u.id, u]))]));

export function hidUsage(page: number, id: number): HidUsage | undefined {
  return usagesByPage.get(page)?.get(id);
}

export function usagesOfPage(page: number): HidUsage[] {
  return UsagePages.find((p) => p.id === page)?.usages ?? [];
}

/** Splits a usage number into its page (bits 16-31) and id (bits 0-15). */
export function hid_usage_page_and_id_from_usage(usage: number): [page: number, id: number] {
  return [(usage >>> 16) & 0xffff, usage & 0xffff];
}
