#!/usr/bin/env bash
# Kamsa's processor share while idle: starts it on the offscreen platform in a fresh
# working folder, lets the start-up scan finish, then samples its CPU time over a window.
#   bench/kamsa_idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build}
SECS=${2:-20}
BIN="$(cd "$BUILD/bin" && pwd)"
WORK=$(mktemp -d)
PID=""; SIM=""
trap 'kill $PID $SIM 2>/dev/null || true; wait 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"
# A short search, so that the start-up scan is over quickly. With CONNECTED=1 Kamsa finds
# three simulated inverters and idles connected; otherwise it finds no device.
if [ "${CONNECTED:-0}" = 1 ]; then
  "$BIN/invsim" --workdir "$WORK" --com 7 --ids 1,2,3 </dev/null >/dev/null &
  SIM=$!
  sleep 0.5
  printf '\ncomport=7\nmaxnetwrokid=3\ncontout=0.05' > Kamsa.log
else
  printf '\ncomport=200\nmaxnetwrokid=3\ncontout=0.01' > Kamsa.log
fi
QT_QPA_PLATFORM=offscreen "$BIN/kamsa" >/dev/null 2>&1 &
PID=$!
sleep "${SETTLE:-5}"
HZ=$(getconf CLK_TCK)
t0=$(awk '{print $14+$15}' /proc/$PID/stat)
sleep "$SECS"
t1=$(awk '{print $14+$15}' /proc/$PID/stat)
awk -v a="$t0" -v b="$t1" -v hz="$HZ" -v s="$SECS" \
  -v c="${CONNECTED:-0}" \
  'BEGIN { printf "kamsa idle (%s): %.2f %% of one core over %d s\n", c == 1 ? "connected" : "no device", (b-a)/hz/s*100, s }'
