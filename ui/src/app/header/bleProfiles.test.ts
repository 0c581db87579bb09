import { describe, expect, it } from "vitest";
import { bleNameValid, defaultNames, namesChanged, namesFrom, saveChangedProfileNames } from "./bleProfiles";

describe("bleNameValid", () => {
  it.each([
    ["four ASCII letters", "Pads", true],
    ["two ideographs", "电脑", true],
    ["an inner blank counts one cell", "a b", true],
    ["empty", "", true],
    ["one ideograph and two letters", "电ab", true],
    ["five ASCII letters", "Phone", false],
    ["two ideographs and a letter", "电脑a", false],
    ["three ideographs (9 bytes but 6 cells)", "平板电", false],
    ["a Latin letter with an accent", "Café", false],
    ["a full-width letter", "Ａ", false],
    ["an emoji", "😀", false],
    ["a control character", "a\tb", false],
    ["DEL", "ab\u007f", false],
    ["an ideograph outside the common block", "〇", false],
  ])("%s: %j -> %s", (_what, name, valid) => {
    expect(bleNameValid(name)).toBe(valid);
  });
});

describe("namesFrom", () => {
  it("fills empty names with the channel's default name", () => {
    const names = namesFrom({
      activeIndex: 0,
      name1: "Mac",
      name2: "",
      name3: "Tab",
      name4: "",
      bondedMask: 0,
      connectedMask: 0,
    });
    expect(names).toEqual(["Mac", defaultNames[1], "Tab", defaultNames[3]]);
  });
});

describe("saveChangedProfileNames", () => {
  const saved = ["Mac", "iPad", "平板", "其他"];

  function recordingWrite(refuse: number[] = []) {
    const writes: [number, string][] = [];
    const write = async (index: number, name: string) => {
      writes.push([index, name]);
      if (refuse.includes(index)) throw new Error("refused");
    };
    return { writes, write };
  }

  it("writes only the changed channels, trimmed, in channel order", async () => {
    const { writes, write } = recordingWrite();
    const result = await saveChangedProfileNames(saved, [" Mac ", "Tab ", "平板", " Hi"], write);
    expect(writes).toEqual([
      [1, "Tab"],
      [3, "Hi"],
    ]);
    expect(result).toEqual({ savedNames: ["Mac", "Tab", "平板", "Hi"], failedIndex: null });
  });

  it("keeps the channel written before a refusal and stops there", async () => {
    const { writes, write } = recordingWrite([3]);
    const result = await saveChangedProfileNames(saved, ["Mac", "Tab", "平板", "Hi"], write);
    expect(writes.map(([index]) => index)).toEqual([1, 3]);
    expect(result).toEqual({ savedNames: ["Mac", "Tab", "平板", "其他"], failedIndex: 3 });
  });

  it("writes nothing after the first channel is refused", async () => {
    const { writes, write } = recordingWrite([1]);
    const result = await saveChangedProfileNames(saved, ["Mac", "Tab", "平板", "Hi"], write);
    expect(writes.map(([index]) => index)).toEqual([1]);
    expect(result).toEqual({ savedNames: saved, failedIndex: 1 });
  });

  it("writes an emptied name as empty", async () => {
    const { writes, write } = recordingWrite();
    await saveChangedProfileNames(saved, ["Mac", "  ", "平板", "其他"], write);
    expect(writes).toEqual([[1, ""]]);
  });

  it("counts a name changed only by outer blanks as no change", () => {
    expect(namesChanged(saved, [" Mac", "iPad ", "平板", "其他"])).toBe(false);
    expect(namesChanged(saved, ["Mac", "iPod", "平板", "其他"])).toBe(true);
  });
});
