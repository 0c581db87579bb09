// Chinese names of the keypad's behaviours and of its parameter values.
import type { LanguageCode } from "../../shell/i18n";

export const BEHAVIOR_NAME_ZH: Record<string, string> = {
  "Key Press": "按键", "Mouse Key Press": "鼠标键", "To Layer": "切换到图层", "Momentary Layer": "按住切换图层",
  "Toggle Layer": "图层开关", "Layer-Tap": "点按键／按住切层", "Mod-Tap": "点按键／按住修饰键", "Key Toggle": "按键保持开关",
  Transparent: "透明（沿用下层）", None: "禁用按键", Bluetooth: "蓝牙操作", "Caps Word": "连续大写单词",
  "Key Repeat": "重复上次按键", "Sticky Key": "单次修饰键（粘滞键）", "Sticky Layer": "单次图层（粘滞层）", Reset: "系统重启",
  Bootloader: "进入刷机模式", "Soft Off": "软关机", "Studio Unlock": "允许客户端改键", "Grave/Escape": "Esc／反引号智能键",
  Underglow: "RGB 底灯", Backlight: "按键背光", "External Power": "外设供电控制", "Output Selection": "USB／蓝牙输出切换",
  kp: "按键", mkp: "鼠标键", mmv: "鼠标移动", msc: "鼠标滚动", mouse_move: "鼠标移动", mouse_scroll: "鼠标滚动",
  z_so_off: "软关机", to: "切换到图层", mo: "按住切换图层", tog: "图层开关", lt: "点按键／按住切层", mt: "点按键／按住修饰键",
  kt: "按键保持开关", trans: "透明（沿用下层）", none: "禁用按键", macro: "宏", bt: "蓝牙操作", caps_word: "连续大写单词",
  key_repeat: "重复上次按键", sk: "单次修饰键（粘滞键）", sl: "单次图层（粘滞层）", sys_reset: "系统重启", reset: "系统重启",
  bootloader: "进入刷机模式", soft_off: "软关机", studio_unlock: "允许客户端改键", gresc: "Esc／反引号智能键",
  rgb_ug: "RGB 底灯", rg2: "RGB 底灯", bl: "按键背光", ext_power: "外设供电控制", out: "USB／蓝牙输出切换",
  "Key Chord": "多键组合", key_chord: "多键组合", "Apple Fn (Experimental)": "Apple Fn / 地球键", apple_fn: "Apple Fn / 地球键",
  td: "连击", win_l: "Win+L", alt_w_f: "Alt+W+F", td_power: "电源/锁屏", td_u_z: "上移/Z", td_d_x: "下移/X", td_l_c: "左移/C",
  td_r_g: "右移/G", td_camera: "快门/音量减", td_p_mute: "播放/静音", td_lm_mute: "左键/静音", td_move_u_video: "上移/拖视频",
  td_move_d_photo: "下移/拖照片", cam_to_video: "相机切视频", cam_to_photo: "相机切拍照", drag_right_back: "向右拖动",
  drag_left_back: "向左拖动", "User Macro": "用户宏", user_macro: "用户宏",
};

export const PARAMETER_NAME_ZH: Record<string, string> = {
  Key: "按键", Layer: "图层", Profile: "蓝牙配置", Macro: "宏", Movement: "移动量", Brightness: "亮度", Color: "颜色",
  "Hold modifier": "按住时的修饰键", "Tap key": "点按时的按键", "Next Profile": "下一个蓝牙配置",
  "Previous Profile": "上一个蓝牙配置", "Clear All Profiles": "清除全部蓝牙配对", "Clear Selected Profile": "清除当前蓝牙配对",
  "Select Profile": "选择蓝牙配置", "Disconnect Profile": "断开当前蓝牙设备", "Toggle On/Off": "切换开关", "Turn On": "打开",
  "Turn OFF": "关闭", "Increase Brightness": "提高亮度", "Decrease Brightness": "降低亮度", "Cycle Brightness": "循环切换亮度",
  "Set Brightness": "设置亮度", "Hue Up": "增加色相", "Hue Down": "降低色相", "Saturation Up": "增加饱和度",
  "Saturation Down": "降低饱和度", "Brightness Up": "提高亮度", "Brightness Down": "降低亮度", "Speed Up": "加快效果速度",
  "Speed Down": "减慢效果速度", "Next Effect": "下一个灯效", "Previous Effect": "上一个灯效", "Set Color": "设置颜色",
  "Toggle Outputs": "切换 USB／蓝牙输出", "USB Output": "使用 USB 输出", "BLE Output": "使用蓝牙输出", MB1: "鼠标左键",
  MB2: "鼠标右键", MB3: "鼠标中键", MB4: "鼠标后退键", MB5: "鼠标前进键",
};

const own = (table: Record<string, string>, key: string) => (Object.hasOwn(table, key) ? table[key] : undefined);

/** The Chinese name of a behaviour: by display name first, then by lower-cased identifier. */
export function behaviorNameZh(displayName: string, identifier: string): string | undefined {
  return own(BEHAVIOR_NAME_ZH, displayName) ?? own(BEHAVIOR_NAME_ZH, identifier.trim().toLowerCase());
}

export function parameterName(name: string, language: LanguageCode): string {
  return (language === "zh" && own(PARAMETER_NAME_ZH, name)) || name;
}
