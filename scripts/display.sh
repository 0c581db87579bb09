# Sourced by the scripts: starts a private X server with a window manager when asked to.
# start_display sets DISPLAY and registers the clean-up.
start_display() {
  local n
  for n in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.1
  done
  openbox >/dev/null 2>&1 &
  OPENBOX_PID=$!
  sleep 0.5
  trap 'kill $OPENBOX_PID $XVFB_PID 2>/dev/null || true' EXIT
}
