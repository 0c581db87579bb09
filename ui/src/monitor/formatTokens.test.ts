import { expect, it } from "vitest";
import { formatTokens } from "./formatTokens";

it.each<[number | undefined | null, string]>([
  [undefined, "-"],
  [null, "-"],
  [0, "0"],
  [999, "999"],
  [9999, "9,999"],
  [10000, "10.0k"],
  [123456, "123.5k"],
  [999_999, "1000.0k"],
  [1_000_000, "1.0M"],
  [1_240_000, "1.2M"],
])("formatTokens(%s) is %s", (count, shown) => {
  expect(formatTokens(count)).toBe(shown);
});
