#!/usr/bin/env bash
# Runs the programs against the device simulator.
#   scripts/demo.sh          Kamsa on a bus of simulated inverters
#   scripts/demo.sh burnix   Burnix in plug-in mode on a simulated control board
# The simulator's pseudo-terminal is registered as COM1 in the demo folder (demo-run/).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WHAT=${1:-kamsa}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is not set); run it on a desktop, or under a virtual one: xvfb-run -a scripts/demo.sh $WHAT" >&2
  exit 2
fi

scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" --target kamsa invsim $( [ "$WHAT" = burnix ] && echo burnix )
BIN="$ROOT/$BUILD_DIR/bin"

DEMO="$ROOT/demo-run"
mkdir -p "$DEMO"
cd "$DEMO"

SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

case "$WHAT" in
  kamsa)
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1,2,3 </dev/null &
    SIM_PID=$!
    sleep 0.5
    "$BIN/kamsa"
    ;;
  burnix)
    if [ ! -x "$BIN/burnix" ]; then
      echo "demo: burnix is not built yet" >&2
      exit 1
    fi
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1 </dev/null &
    SIM_PID=$!
    sleep 0.5
    printf '\nbzcomport=1\ndeviceaddr=1' > BZplugin.log
    "$BIN/burnix"
    ;;
  *)
    echo "usage: scripts/demo.sh [kamsa|burnix]" >&2
    exit 2
    ;;
esac
