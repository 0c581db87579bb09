#!/bin/sh
# Starts the monitor program from this folder as a per-user background process:
# a systemd user service when the user's service manager answers, else a detached process with a pid file.
# LUMIVORNE_MONITOR_SUPERVISOR=detached skips systemd.
set -u
dir=$(cd "$(dirname "$0")" && pwd) || { echo "monitor folder not found" >&2; exit 1; }
program="$dir/lumivorne-monitor"
pidfile="$dir/monitor.pid"
unit=lumivorne-monitor.service

[ -x "$program" ] || { echo "monitor program missing or not executable: $program" >&2; exit 1; }

use_systemd() {
  [ "${LUMIVORNE_MONITOR_SUPERVISOR:-}" != "detached" ] &&
    command -v systemctl >/dev/null 2>&1 &&
    systemctl --user show-environment >/dev/null 2>&1
}

# A pid names our monitor only while its command line still holds the program's path.
is_our_monitor() {
  [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -F -q "$program"
}

# The service manager starts the program with its own environment: the display (for raising an agent's
# terminal) and the variables that move the agents' folders are handed on. A value systemd would read
# differently is left out.
unit_environment() {
  for name in DISPLAY XAUTHORITY CODEX_HOME CLAUDE_CONFIG_DIR XDG_CONFIG_HOME QWEN_HOME QWEN_RUNTIME_DIR; do
    eval "value=\${$name:-}"
    [ -n "$value" ] || continue
    case "$value" in *'"'* | *'\'* | *'%'* | *'$'* | *"
"*) continue ;; esac
    printf 'Environment="%s=%s"\n' "$name" "$value"
  done
}

if use_systemd; then
  unit_dir="${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user"
  mkdir -p "$unit_dir" || { echo "cannot create $unit_dir" >&2; exit 1; }
  cat >"$unit_dir/$unit.tmp" <<UNIT || { echo "cannot write the service file" >&2; exit 1; }
[Unit]
Description=Lumivorne agent monitor

[Service]
ExecStart="$program"
WorkingDirectory=$dir
$(unit_environment)
Restart=on-failure
StandardOutput=append:$dir/monitor.log
StandardError=append:$dir/monitor.err.log

[Install]
WantedBy=default.target
UNIT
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
