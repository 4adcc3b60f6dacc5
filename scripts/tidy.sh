#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the programs' own sources, as a build
# folder compiles them; any finding fails the run. Part of scripts/test.sh --sanitize.
#   scripts/tidy.sh [BUILD_DIR [FOLDER]]   BUILD_DIR (default build-asan) needs its
#                                          compile_commands.json; FOLDER (kamsa/cli, say)
#                                          limits the run to the sources below it
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

BUILD_DIR=${1:-build-asan}
case "$BUILD_DIR" in -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "tidy.sh: no $BUILD_DIR/compile_commands.json (configure that build first)" >&2
  exit 1
fi
RUN_TIDY=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$RUN_TIDY" ] || ! command -v clang-tidy >/dev/null; then
  echo "tidy.sh: clang-tidy is missing (scripts/setup-deps.sh installs it)" >&2
  exit 1
fi

# The programs' sources: the core, the platform layer, the simulator and the panels (tests,
# benchmarks and fuzz targets are left out).
FILES="^$ROOT/(common|platform|kamsa|burnix|sim|ui)/.*\.cpp\$"
if [ -n "${2:-}" ]; then
  FILES="^$ROOT/${2%/}/.*\.cpp\$"
fi
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
if "$RUN_TIDY" -quiet -p "$BUILD_DIR" -j "$JOBS" "$FILES" >"$OUT" 2>&1; then
  echo "tidy.sh: no findings"
else
  # The findings with their code, without colours, the command lines and the counts.
  sed 's/\x1b\[[0-9;]*m//g' "$OUT" |
    grep -v -E '^clang-tidy(-[0-9]+)? |^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true
  echo "tidy.sh: clang-tidy has findings (above)" >&2
  exit 1
fi
