#!/bin/sh
# Starts the monitor program from this folder as a per-user background process:
# a systemd user service when the user's service manager answers, else a detached process with a pid file.
# LUMIVORNE_MONITOR_SUPERVISOR=detached skips systemd.
set -u
# The monitor's files and logs hold the user's prompts: they are the user's alone.
umask 077
dir=$(cd "$(dirname "$0")" && pwd) || { echo "monitor folder not found" >&2; exit 1; }
program="$dir/lumivorne-monitor"
pidfile="$dir/monitor.pid"
unit=lumivorne-monitor.service
nl='
'
case "$dir" in *"$nl"*) echo "the monitor folder's path holds a line feed: $dir" >&2; exit 1 ;; esac

[ -x "$program" ] || { echo "monitor program missing or not executable: $program" >&2; exit 1; }

use_systemd() {
  [ "${LUMIVORNE_MONITOR_SUPERVISOR:-}" != "detached" ] &&
    command -v systemctl >/dev/null 2>&1 &&
    systemctl --user show-environment >/dev/null 2>&1
}

# The arguments the system starts the program with: the program itself, or for a script its interpreter
# line's words before it.
command_start() {
  if [ "$(head -c 2 "$program" 2>/dev/null)" = "#!" ]; then
    line=$(head -n 1 "$program" | cut -c 3-)
    interpreter=$(printf '%s\n' "$line" | sed 's/^[ \t]*//; s/[ \t].*$//')
    argument=$(printf '%s\n' "$line" | sed 's/^[ \t]*[^ \t]*[ \t]*//; s/[ \t]*$//')
    printf '%s\n' "$interpreter"
    [ -z "$argument" ] || printf '%s\n' "$argument"
  fi
  printf '%s\n' "$program"
}

# A pid names our monitor only while that process is this user's and was started as this program.
is_our_monitor() {
  [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] && [ "$(stat -c %u "/proc/$1" 2>/dev/null)" = "$(id -u)" ] || return 1
  expected=$(command_start)
  lines=$(printf '%s\n' "$expected" | wc -l)
  [ "$(tr '\0' '\n' <"/proc/$1/cmdline" | head -n "$lines")" = "$expected" ]
}

# A value in the service file: "%" is systemd's specifier mark; inside quotes a backslash and a quote are
# escaped; in a command line "$" would name a variable.
unit_quoted() {
  printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g; s/%/%%/g'
}
unit_command() {
  unit_quoted "$1" | sed 's/\$/$$/g'
}
unit_path() {
  printf '%s' "$1" | sed 's/%/%%/g'
}

# The service manager starts the program with its own environment: the display (for raising an agent's
# terminal), the time zone (for the local day) and the variables that move the agents' folders are handed
# on. A value no service file line can hold (a line feed) is left out.
unit_environment() {
  for name in DISPLAY XAUTHORITY TZ CODEX_HOME CLAUDE_CONFIG_DIR XDG_CONFIG_HOME QWEN_HOME QWEN_RUNTIME_DIR; do
    eval "value=\${$name:-}"
    [ -n "$value" ] || continue
    case "$value" in *"$nl"*) continue ;; esac
    [ "$name" != XDG_CONFIG_HOME ] || case "$value" in /*) ;; *) continue ;; esac
    printf 'Environment="%s=%s"\n' "$name" "$(unit_quoted "$value")"
  done
}

# The user's configuration folder as the application finds it: XDG_CONFIG_HOME only when absolute.
config_home() {
  case "${XDG_CONFIG_HOME:-}" in
    /*) printf '%s' "$XDG_CONFIG_HOME" ;;
    *) printf '%s/.config' "$HOME" ;;
  esac
}

if use_systemd; then
  # The path settings take "%" escaped and the rest as it is: a folder with quotes or backslashes is refused.
  case "$dir" in *'"'* | *"'"* | *'\'*)
    echo "the monitor folder's path holds a quote or a backslash, which a systemd service file cannot hold: $dir" >&2
    exit 1 ;;
  esac
  unit_dir="$(config_home)/systemd/user"
  mkdir -p "$unit_dir" || { echo "cannot create $unit_dir" >&2; exit 1; }
  cat >"$unit_dir/$unit.tmp" <<UNIT || { echo "cannot write the service file" >&2; exit 1; }
[Unit]
Description=Lumivorne agent monitor

[Service]
ExecStart="$(unit_command "$program")"
WorkingDirectory=$(unit_path "$dir")
$(unit_environment)
UMask=0077
Restart=on-failure
StandardOutput=append:$(unit_path "$dir")/monitor.log
StandardError=append:$(unit_path "$dir")/monitor.err.log

[Install]
WantedBy=default.target
UNIT
  # Made here, so that they are the user's alone whoever opens them first.
  for log in monitor.log monitor.err.log; do : >>"$dir/$log" && chmod 600 "$dir/$log"; done
  mv -f "$unit_dir/$unit.tmp" "$unit_dir/$unit" || { echo "cannot install the service file" >&2; exit 1; }
  systemctl --user daemon-reload || { echo "systemctl --user daemon-reload failed" >&2; exit 1; }
  systemctl --user enable "$unit" >/dev/null 2>&1 || true
  systemctl --user restart "$unit" || { echo "systemctl --user restart $unit failed" >&2; exit 1; }
  exit 0
fi

if [ -f "$pidfile" ]; then
  old=$(cat "$pidfile" 2>/dev/null || true)
  if is_our_monitor "$old"; then
    exit 0  # already running
  fi
  rm -f "$pidfile"
fi

cd "$dir" || exit 1
for log in monitor.log monitor.err.log; do : >>"$dir/$log" && chmod 600 "$dir/$log"; done
nohup setsid "$program" >>"$dir/monitor.log" 2>>"$dir/monitor.err.log" </dev/null &
pid=$!
if ! { echo "$pid" >"$pidfile.tmp" && mv -f "$pidfile.tmp" "$pidfile"; }; then
  echo "cannot write $pidfile" >&2
  exit 1
fi
sleep 0.3
if ! kill -0 "$pid" 2>/dev/null; then
  rm -f "$pidfile"
  echo "monitor program exited at start; see $dir/monitor.err.log" >&2
  exit 1
fi
exit 0
