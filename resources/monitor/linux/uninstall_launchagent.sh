#!/bin/sh
# Stops the monitor program started by install_launchagent.sh from this folder and removes its registration.
set -u
dir=$(cd "$(dirname "$0")" && pwd) || { echo "monitor folder not found" >&2; exit 1; }
program="$dir/lumivorne-monitor"
pidfile="$dir/monitor.pid"
unit=lumivorne-monitor.service
unit_file="${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user/$unit"

is_our_monitor() {
  [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -F -q "$program"
}

status=0
if [ -f "$unit_file" ] && command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1; then
  systemctl --user disable --now "$unit" >/dev/null 2>&1 || { echo "systemctl --user stop $unit failed" >&2; status=1; }
  rm -f "$unit_file"
  systemctl --user daemon-reload >/dev/null 2>&1 || true
fi

if [ -f "$pidfile" ]; then
  pid=$(cat "$pidfile" 2>/dev/null || true)
  if is_our_monitor "$pid"; then
    kill "$pid" 2>/dev/null
    i=0
    while is_our_monitor "$pid" && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
    if is_our_monitor "$pid"; then
      kill -9 "$pid" 2>/dev/null
      sleep 0.1
    fi
    if is_our_monitor "$pid"; then
      echo "monitor process $pid did not stop" >&2
      status=1
    fi
  fi
  [ $status -eq 0 ] && rm -f "$pidfile"
fi
exit $status
