// The presets built into the UI, used as they are, and the display names forced by preset id.
import type { LayerPreset, PresetKey, PresetPlatform, PresetSensorBinding } from "./layerPreset";

const KEYBOARD = 0x07;
const CONSUMER = 0x0c;
const usage = (page: number, id: number) => ((page << 16) | id) >>> 0;
const keyboard = (id: number) => usage(KEYBOARD, id);
const consumer = (id: number) => usage(CONSUMER, id);

const PREV_TRACK = consumer(182);
const NEXT_TRACK = consumer(181);
const PLAY_PAUSE = consumer(205);
const MUTE = consumer(226);
const BACKSPACE = keyboard(42);
const ENTER = keyboard(40);
const RIGHT = keyboard(79);
const LEFT = keyboard(80);
const SHIFT_ENTER = 0x02070028;

const LAYER_SWITCH_LABEL = "切层";

const key = (
  keyPosition: number,
  behavior: string,
  param1: number,
  label: string,
  extra: Partial<PresetKey> = {},
): PresetKey => ({
  keyPosition,
  behavior,
  param1,
  param2: 0,
  label,
  previewOnly: false,
  ...extra,
});

const layerSwitch = (keyPosition: number): PresetKey => ({
  keyPosition,
  behavior: "",
  param1: 0,
  param2: 0,
  label: LAYER_SWITCH_LABEL,
  previewOnly: true,
});

/** Keys 0, 1, 3, 5, 6 as given, with the layer-switch keys 2 and 4 shown but never written. */
const withLayerSwitches = (keys: PresetKey[]): PresetKey[] =>
  [...keys, layerSwitch(2), layerSwitch(4)].sort((a, b) => a.keyPosition - b.keyPosition);

const arrowsKnob: PresetSensorBinding[] = [{ sensorIndex: 0, behavior: "enc_key_pair", param1: RIGHT, param2: LEFT }];

function preset(
  id: string,
  name: string,
  tags: string[],
  platform: PresetPlatform,
  keys: PresetKey[],
  extra: Partial<LayerPreset> = {},
): LayerPreset {
  return {
    schema: 1,
    id,
    name,
    source: "official",
    tags,
    ...(extra.sensorBindings ? { sensorBindings: extra.sensorBindings } : {}),
    keys,
    platform,
    icons: [platform],
    ...(extra.note ? { note: extra.note } : {}),
    ...(extra.harness ? { harness: extra.harness } : {}),
  };
}

export const OFFICIAL_PRESETS: readonly LayerPreset[] = [
  preset(
    "music",
    "网易云",
    ["媒体键"],
    "mobile",
    withLayerSwitches([
      key(0, "mkp", 1, "喜欢"),
      key(1, "kp", PREV_TRACK, "上曲"),
      key(3, "kp", NEXT_TRACK, "下曲"),
      key(5, "kp", PLAY_PAUSE, "播放"),
      key(6, "kp", MUTE, "静音"),
    ]),
  ),
  preset(
    "reading",
    "阅读",
    ["翻页"],
    "mobile",
    withLayerSwitches([
      key(0, "td_lm_mute", 0, "确定"),
      key(1, "drag_right_back", 0, "上页"),
      key(3, "drag_left_back", 0, "下页", { behaviorLabel: "主控" }),
      key(5, "kp", consumer(111), "亮屏"),
      key(6, "kp", consumer(112), "暗屏"),
    ]),
  ),
  preset(
    "camera",
    "相机",
    ["拍摄"],
    "mobile",
    withLayerSwitches([
      key(0, "td_camera", 0, "快门"),
      key(1, "td_move_u_video", 0, "上移"),
      key(3, "td_move_d_photo", 0, "下移"),
      key(5, "mmv", 0xfda80000, "左移"),
      key(6, "mmv", 0x02580000, "右移"),
    ]),
  ),
  preset(
    "douyin",
    "抖音",
    ["短视频"],
    "mobile",
    withLayerSwitches([
      key(0, "mkp", 1, "暂停"),
      key(1, "td_u_z", 0, "上移"),
      key(3, "td_d_x", 0, "下移"),
      key(5, "td_l_c", 0, "左移"),
      key(6, "td_r_g", 0, "右移"),
    ]),
  ),
  preset(
    "chatgpt-ios",
    "ChatGPT",
    ["AI 对话"],
    "mobile",
    withLayerSwitches([
      key(0, "kp", keyboard(224), "听写×2"),
      key(1, "kp", BACKSPACE, "删除"),
      key(3, "kp", ENTER, "发送"),
    ]),
    {
      sensorBindings: arrowsKnob,
      note: "iOS ChatGPT 真机通过：快速按两次旋钮（左 Control）启动或停止系统听写；删除=Backspace；发送=Enter；旋钮左右旋转移动输入光标。朗读和新会话尚无稳定键值，不在正式预设中写入。",
    },
  ),
  preset(
    "video",
    "bilibili",
    ["媒体键"],
    "desktop",
    withLayerSwitches([
      key(0, "kp", PLAY_PAUSE, "播放"),
      key(1, "kp", LEFT, "快退"),
      key(3, "kp", RIGHT, "快进"),
      key(5, "kp", keyboard(47), "上集"),
      key(6, "kp", keyboard(48), "下集"),
    ]),
  ),
  preset(
    "ppt",
    "PPT",
    ["演示"],
    "desktop",
    withLayerSwitches([
      key(0, "os_ppt_f5", 0, "开始"),
      key(1, "os_ppt_sf5", 0, "本页"),
      key(3, "kp", keyboard(82), "上页"),
      key(5, "kp", keyboard(81), "下页"),
      key(6, "kp", keyboard(41), "退出"),
    ]),
  ),
  preset(
    "music-2",
    "网易云",
    ["媒体键"],
    "desktop",
    withLayerSwitches([
      key(0, "os_music_like", 0, "喜欢"),
      key(1, "kp", PREV_TRACK, "上曲"),
      key(3, "kp", NEXT_TRACK, "下曲"),
      key(5, "td_p_mute", 0, "播放"),
      key(6, "kp", MUTE, "静音"),
    ]),
  ),
  preset(
    "harness-codex",
    "Codex",
    ["harness", "desktop"],
    "desktop",
    [
      key(0, "kp", 0x03070007, "语音"),
      key(1, "kp", BACKSPACE, "删除"),
      key(3, "kp", ENTER, "发送"),
      key(5, "kp", SHIFT_ENTER, "换行"),
      key(6, "tog", 11, "监控"),
    ],
    { sensorBindings: arrowsKnob, harness: "codex", note: "语音键 = Ctrl+Shift+D；切层键由固件环形链维护，预设不写入" },
  ),
  preset(
    "harness-workbuddy",
    "Work Buddy",
    ["harness", "desktop"],
    "desktop",
    [
      key(0, "kp", 0x01070007, "语音"),
      key(1, "kp", BACKSPACE, "删除"),
      key(3, "kp", ENTER, "发送"),
      key(5, "kp", SHIFT_ENTER, "换行"),
      key(6, "tog", 11, "监控"),
    ],
    {
      sensorBindings: arrowsKnob,
      harness: "workbuddy",
      note: "语音键 = Ctrl+D（Win/macOS 相同）；切层键由固件环形链维护",
    },
  ),
];

export const PRESET_NAME_OVERRIDES: Readonly<Record<string, string>> = {
  music: "网易云",
  "music-2": "网易云",
  video: "bilibili",
  "harness-claude": "Claude",
  "harness-qwen": "千问",
  "harness-zcode": "智谱",
  "harness-deepseek": "DeepSeek",
  "harness-trae": "Trae",
  "harness-workbuddy": "Work Buddy",
};
