#!/usr/bin/env bash
# Kamsa's processor share while idle: starts it on the offscreen platform in an empty
# working folder, lets it settle, then samples its CPU time over a window.
#   bench/kamsa_idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build}
SECS=${2:-20}
BIN="$(cd "$BUILD/bin" && pwd)"
WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$WORK"' EXIT
cd "$WORK"
QT_QPA_PLATFORM=offscreen "$BIN/kamsa" >/dev/null 2>&1 &
PID=$!
sleep 5
HZ=$(getconf CLK_TCK)
t0=$(awk '{print $14+$15}' /proc/$PID/stat)
sleep "$SECS"
t1=$(awk '{print $14+$15}' /proc/$PID/stat)
awk -v a="$t0" -v b="$t1" -v hz="$HZ" -v s="$SECS" \
  'BEGIN { printf "kamsa idle: %.2f %% of one core over %d s\n", (b-a)/hz/s*100, s }'
