#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb + openbox + xcompmgr for real alpha).
# With --isolated it also runs in its own network namespace, so ports such as 8100 never clash
# with another copy of Velarin or another test run on this machine.
set -u
if [ "${1:-}" = "--isolated" ]; then
  shift
  exec unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
exec 3<>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
openbox >"$work/openbox.log" 2>&1 &
wm=$!
xcompmgr -n >"$work/xcompmgr.log" 2>&1 &
compositor=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
# openbox announces itself before it has finished starting; a map request sent in that moment can be lost
sleep 0.5

"$@"
rc=$?
kill "$compositor" "$wm" "$xvfb" 2>/dev/null
wait "$compositor" "$wm" "$xvfb" 2>/dev/null
rm -rf "$work"
exit $rc
