#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# The exit code is the suite's.
#   scripts/test.sh              the normal build (build/)
#   scripts/test.sh --sanitize   the ASan+UBSan build (build-asan/, preset asan): any
#                                sanitizer report fails its test; then clang-tidy
#                                (scripts/tidy.sh), whose findings fail the run too
set -euo pipefail
cd "$(dirname "$0")/.."

SANITIZE=0
case "${1:-}" in
  "") ;;
  --sanitize) SANITIZE=1 ;;
  -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "test.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac

if [ "$SANITIZE" = 1 ]; then
  scripts/setup-deps.sh --sanitize
else
  scripts/setup-deps.sh
fi

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ "$SANITIZE" = 1 ]; then
  cmake --preset asan "${LAUNCHER[@]}" >/dev/null
  cmake --build --preset asan -j "$JOBS"
  status=0
  ctest --preset asan -j "$JOBS" --timeout 600 || status=$?
  JOBS=$JOBS scripts/tidy.sh build-asan || status=1
  exit "$status"
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$JOBS" --timeout 300
