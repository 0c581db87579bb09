import { describe, expect, it } from "vitest";
import { lookup, type Translate } from "../toolkit/i18n";
import { localizeAccessLabel, localizeAccessText, noAccessPort } from "./accessText";

const english: Translate = (key) => lookup("en", key);
const chinese: Translate = (key) => lookup("zh", key);

// What the back end answers for a port that refuses the user.
const refusal = (port: string) =>
  `没有权限打开端口 ${port}：请安装 Lumivorne Studio 的 udev 规则（70-lumivorne-keypad.rules），或将当前用户加入 dialout 组后重新登录`;

describe("the back end's permission-denied text", () => {
  it.each([
    ["a keypad port", refusal("/dev/ttyACM0"), "/dev/ttyACM0"],
    [
      "a port path with blanks",
      refusal("/dev/serial/by-id/usb-Zarvi Q.1-if00"),
      "/dev/serial/by-id/usb-Zarvi Q.1-if00",
    ],
    ["another refusal", "端口被占用，请关闭其他程序后重试", null],
    ["the text without its how-to", "没有权限打开端口 /dev/ttyACM0", null],
    ["the text without a port", refusal(""), null],
    ["no text", null, null],
  ])("%s", (_what, text, port) => {
    expect(noAccessPort(text)).toBe(port);
  });

  it("reads in English on an English page and unchanged on a Chinese one", () => {
    expect(localizeAccessText(refusal("/dev/ttyACM0"), english)).toBe(
      "No permission to open port /dev/ttyACM0. Install the Lumivorne Studio udev rule (70-lumivorne-keypad.rules), or add your user to the dialout group and log in again.",
    );
    expect(localizeAccessText(refusal("/dev/ttyACM0"), chinese)).toBe(refusal("/dev/ttyACM0"));
  });

  it("leaves every other failure text as the back end wrote it", () => {
    expect(localizeAccessText("Failed to connect", english)).toBe("Failed to connect");
  });
});

describe("a refused keypad's row label", () => {
  it.each([
    ["en", english, "Zarvi Q.1 · 没有权限访问串口", "Zarvi Q.1 · No access to the serial port"],
    ["zh", chinese, "Zarvi Q.1 · 没有权限访问串口", "Zarvi Q.1 · 没有权限访问串口"],
    ["en, another busy row", english, "Zarvi Q.1 · 被监控占用", "Zarvi Q.1 · 被监控占用"],
    ["en, a free keypad", english, "Studio 改键口", "Studio 改键口"],
  ])("%s", (_lang, t, label, shown) => {
    expect(localizeAccessLabel(label, t)).toBe(shown);
  });
});
