#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb + a window manager + xcompmgr for real alpha).
# With --isolated it also runs in its own network namespace, so ports such as 8100 never clash
# with another copy of Velarin or another test run on this machine.
# With --wm NAME (after --isolated) the window manager is NAME instead of openbox: fluxbox, icewm, i3 (every
# window floating), i3-tiled, xfwm4 or mutter (which composites by itself, so no xcompmgr beside it). With
# --no-compositor (after those) nothing composes the windows: a window's transparent pixels show black, as on a
# desktop without a compositor.
set -u
if [ "${1:-}" = "--isolated" ]; then
  shift
  exec unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
window_manager=openbox
if [ "${1:-}" = "--wm" ]; then
  window_manager=$2
  shift 2
fi
composing=yes
if [ "${1:-}" = "--no-compositor" ]; then
  composing=no
  shift
fi

work=$(mktemp -d)

# Starts the server and the window manager, and waits until the window manager announces itself. Fails when it does
# not within about 15 s (rarely, under load, a server started beside another takes connections and never answers
# them): everything started is stopped, for another try.
start_display() {
  rm -f "$work/display"
  exec 3<>"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1 VELARIN_WINDOW_MANAGER=$window_manager
  case "$window_manager" in
    openbox) openbox >"$work/wm.log" 2>&1 & ;;
    # fluxbox writes its first configuration into the home folder: a private one
    # and no wallpaper: its setter fails here and says so in a window of its own
    fluxbox)
      mkdir -p "$work/bin" && printf '#!/bin/sh\n' >"$work/bin/fbsetbg" && chmod +x "$work/bin/fbsetbg"
      HOME=$work PATH=$work/bin:$PATH fluxbox >"$work/wm.log" 2>&1 &
      ;;
    icewm) HOME=$work icewm >"$work/wm.log" 2>&1 & ;;
    i3 | i3-tiled)
      printf '%s\n' '# i3 config file (v4)' 'focus_follows_mouse no' >"$work/i3.config"
      [ "$window_manager" = i3 ] && printf '%s\n' 'for_window [all] floating enable' >>"$work/i3.config"
      i3 -c "$work/i3.config" >"$work/wm.log" 2>&1 &
      ;;
    xfwm4) HOME=$work xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
    # mutter wants a session bus and a runtime folder of its own
    mutter)
      mkdir -p -m 700 "$work/runtime"
      HOME=$work XDG_RUNTIME_DIR=$work/runtime dbus-run-session -- mutter --x11 --replace --sm-disable \
        >"$work/wm.log" 2>&1 &
      ;;
    *)
      echo "unknown window manager: $window_manager" >&2
      kill "$xvfb"
      exit 2
      ;;
  esac
  wm=$!
  compositor=
  if [ "$composing" = yes ] && [ "$window_manager" != mutter ]; then
    xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
    compositor=$!
  fi
  for _ in $(seq 100); do
    timeout 1 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "with-display: $window_manager did not start on display $DISPLAY; starting again" >&2
  kill -KILL $compositor "$wm" "$xvfb" 2>/dev/null
  wait $compositor "$wm" "$xvfb" 2>/dev/null
  return 1
}
for attempt in 1 2 3; do
  start_display && break
  [ "$attempt" -eq 3 ] && { rm -rf "$work"; exit 1; }
done
# a window manager announces itself before it has finished starting; a map request sent in that moment can be lost
sleep 0.5

"$@"
rc=$?
exec 2>/dev/null  # the shell would report the window manager it had to stop
kill $compositor "$wm"
# fluxbox may ignore the request while it shuts down: it gets two seconds, then it is stopped
for _ in $(seq 20); do kill -0 "$wm" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait $compositor "$wm" "$xvfb" 2>/dev/null
rm -rf "$work"
exit $rc
