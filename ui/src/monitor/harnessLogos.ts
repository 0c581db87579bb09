// The agents' marks: small drawings of this project's own, one per agent, in the agent's chart colour.
import claude from "./logos/claude.svg";
import codex from "./logos/codex.svg";
import deepseek from "./logos/deepseek.svg";
import qwen from "./logos/qwen.svg";
import trae from "./logos/trae.svg";
import workbuddy from "./logos/workbuddy.svg";
import zcode from "./logos/zcode.svg";

export const HARNESS_LOGOS: Record<string, string> = { codex, workbuddy, claude, qwen, zcode, trae, deepseek };

/** Marks drawn smaller inside their 32-pixel box. */
export const HARNESS_LOGO_SCALE: Record<string, number> = { codex: 0.86, workbuddy: 0.84, zcode: 0.86 };
