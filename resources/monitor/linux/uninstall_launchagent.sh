#!/bin/sh
# Stops the monitor program started by install_launchagent.sh from this folder and removes its registration.
set -u
dir=$(cd "$(dirname "$0")" && pwd) || { echo "monitor folder not found" >&2; exit 1; }
program="$dir/lumivorne-monitor"
pidfile="$dir/monitor.pid"
unit=lumivorne-monitor.service
nl='
'
case "$dir" in *"$nl"*) echo "the monitor folder's path holds a line feed: $dir" >&2; exit 1 ;; esac

# The user's configuration folder as the application finds it: XDG_CONFIG_HOME only when absolute.
config_home() {
  case "${XDG_CONFIG_HOME:-}" in
    /*) printf '%s' "$XDG_CONFIG_HOME" ;;
    *) printf '%s/.config' "$HOME" ;;
  esac
}
unit_file="$(config_home)/systemd/user/$unit"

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
