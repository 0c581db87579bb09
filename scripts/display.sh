# Sourced by the scripts: starts a private X server with a window manager when asked to.
# start_display sets DISPLAY and registers the clean-up.
start_display() {
  local dir n=""
  # The server picks a free display itself and names it on the pipe: several runs may start at once.
  dir=$(mktemp -d)
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 60 n <"$dir/display" || true
  rm -rf "$dir"
  if [[ -z $n ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  openbox >/dev/null 2>&1 &
  OPENBOX_PID=$!
  sleep 0.5
  trap 'kill $OPENBOX_PID $XVFB_PID 2>/dev/null || true' EXIT
}
