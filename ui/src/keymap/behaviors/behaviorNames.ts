// The firmware's node names of behaviours, the names that lead to them, and their short labels,
// as presets, share codes and backups write them.

export function normalizeBehaviorLookupKey(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[\s_\-./]+/g, "");
}

// node: [aliases (normalised), labels leading to it, label]
const NODES: Array<[node: string, aliases: string[], labels: string[], label: string]> = [
  ["kp", ["keypress", "kp"], ["kp"], "按键"],
  ["mkp", ["mousekeypress", "mkp"], ["mkp"], "鼠标按键"],
  ["mo", ["momentarylayer", "mo"], ["mo"], "临时层"],
  ["to", ["tolayer", "to"], ["to"], "切层"],
  ["tog", ["togglelayer", "tog"], ["tog"], "切层开关"],
  ["sk", ["stickykey", "sk"], ["sk"], "粘滞键"],
  ["sl", ["stickylayer", "sl"], ["sl"], "粘滞层"],
  ["kt", ["keytoggle", "kt"], [], "按键开关"],
  ["lt", ["layertap", "lt"], [], "层-按键"],
  ["mt", ["modtap", "mt"], [], "修饰-按键"],
  ["mmv", ["mousemove", "mmv"], ["mmv"], "鼠标移动"],
  ["msc", ["mousescroll", "msc"], ["msc"], "鼠标滚动"],
  ["bt", ["bluetooth", "bt"], ["bt"], "蓝牙"],
  ["out", ["outputselection", "outputs", "out"], [], "输出选择"],
  ["ext_power", ["externalpower", "extpower"], [], "外部电源"],
  ["sys_reset", ["reset", "sysreset"], [], "重启"],
  ["bootloader", ["bootloader", "bootload"], [], "Bootloader"],
  ["grv_esc", ["graveescape", "gresc", "grvesc"], [], "Esc/`"],
  ["trans", ["transparent", "trans"], ["trans"], "透明"],
  ["none", ["none"], ["none"], "无"],
  ["caps_word", ["capsword"], [], "大写锁定"],
  ["key_repeat", ["keyrepeat"], [], "按键重复"],
  ["studio_unlock", ["studiounlock"], [], "解锁 Studio"],
  ["user_macro", ["usermacro", "macro"], ["user_macro"], "用户宏"],
  ["brightness_encoder", [], ["亮度"], "亮度"],
  ["enc_button_pair", [], ["鼠标按键"], "鼠标按键"],
  ["enc_cam_mode", [], ["相机拖动"], "相机拖动"],
  ["enc_custom", [], ["自定义旋钮"], "自定义旋钮"],
  ["enc_key_pair", [], ["按键对"], "按键对"],
  ["enc_macro_pair", [], ["旋钮宏"], "旋钮宏"],
  ["enc_move_pair", [], [], "鼠标移动"],
  ["enc_scroll_pair", [], ["鼠标滚动"], "鼠标滚动"],
  ["l_r_encoder", [], ["左右方向"], "左右方向"],
  ["mouse_encoder", [], ["鼠标移动"], "鼠标移动"],
  ["paged_encoder", [], ["翻页"], "翻页"],
  ["scroll_encoder", [], ["滚动"], "滚动"],
  ["scroll_encoder_tk", [], ["抖音滚动"], "抖音滚动"],
  ["sensor_rotate", [], ["sensor_rotate"], "sensor_rotate"],
  ["u_d_encoder", [], ["上下方向"], "上下方向"],
  ["voice_key", [], ["语音"], "语音"],
  ["volume_encoder", [], ["音量"], "音量"],
];

export const STANDARD_BEHAVIOR_ALIASES: Record<string, string> = Object.fromEntries(
  NODES.flatMap(([node, aliases]) => aliases.map((alias) => [alias, node])),
);

// The mouse labels are shared with mkp, mmv and msc; the knob nodes listed later take them.
export const BEHAVIOR_LABEL_TO_NODE: Record<string, string> = Object.fromEntries(
  NODES.flatMap(([node, , labels]) => labels.map((label) => [label, node])),
);

export const BEHAVIOR_NODE_TO_LABEL: Record<string, string> = Object.fromEntries(
  NODES.map(([node, , , label]) => [node, label]),
);

const own = (table: Record<string, string>, key: string) => (Object.hasOwn(table, key) ? table[key] : undefined);

export function toBehaviorNode(text: string): string {
  const trimmed = text.trim();
  return (
    own(STANDARD_BEHAVIOR_ALIASES, normalizeBehaviorLookupKey(trimmed)) ??
    own(BEHAVIOR_LABEL_TO_NODE, trimmed) ??
    trimmed
  );
}

export function toBehaviorLabel(text: string): string {
  return own(BEHAVIOR_NODE_TO_LABEL, toBehaviorNode(text)) ?? text;
}
