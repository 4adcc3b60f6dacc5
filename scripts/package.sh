#!/usr/bin/env bash
# Builds the Debian package kamsa-burnix_VERSION_ARCH.deb with CPack from the normal build
# (build/, built first as far as the package needs it) and prints its path.
#   scripts/package.sh [OUTDIR]      default: the top folder of the repository
# Install it with:  sudo apt install ./kamsa-burnix_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
OUT=$(realpath -m "${1:-.}")

scripts/setup-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" >/dev/null
# The programs and their manual pages; the tests and benchmarks are not needed for it.
cmake --build "$BUILD_DIR" -j "$JOBS" --target package_contents

mkdir -p "$OUT"
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
if ! (cd "$BUILD_DIR" && cpack --config CPackConfig.cmake -B "$OUT") >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "package.sh: cpack failed" >&2
  exit 1
fi
rm -rf "$OUT/_CPack_Packages"
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$LOG"
