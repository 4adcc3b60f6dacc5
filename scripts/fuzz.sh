#!/usr/bin/env bash
# Runs the fuzz targets under libFuzzer (clang, ASan+UBSan) and prints, per target, the
# executions, the coverage reached and the findings.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]    default: all targets, 60 s each
#   scripts/fuzz.sh --list                    the targets
# The seeds in fuzz/corpus/TARGET/ are read, never written: inputs the fuzzer adds go to
# build-fuzz/corpus/TARGET/ and carry over to the next run. A crashing, leaking or hanging
# input is kept under fuzz/crashes/TARGET/. Exit status 1 when a target had a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

usage() { sed -n '2,9s/^# \{0,1\}//p' "$0"; }

list_targets() {
  sed -n 's/^kamsa_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt
}

TARGET=all
SECONDS_EACH=60
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --list) list_targets; exit 0 ;;
esac
[ $# -ge 1 ] && TARGET=$1
[ $# -ge 2 ] && SECONDS_EACH=$2
if [ $# -gt 2 ] || ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -lt 1 ]; then
  echo "fuzz.sh: expected [TARGET|all] [SECONDS] (try --help)" >&2
  exit 2
fi

ALL=$(list_targets)
if [ "$TARGET" = all ]; then
  TARGETS=$ALL
elif grep -qx "$TARGET" <<<"$ALL"; then
  TARGETS=$TARGET
else
  echo "fuzz.sh: no target '$TARGET'; the targets are:" >&2
  list_targets | sed 's/^/  /' >&2
  exit 2
fi

scripts/setup-deps.sh --fuzz

JOBS=${JOBS:-2}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset fuzz "${LAUNCHER[@]}" >/dev/null
BUILD=(); for t in $TARGETS; do BUILD+=(--target "fuzz_$t"); done
cmake --build build-fuzz -j "$JOBS" "${BUILD[@]}"

LOGS=build-fuzz/fuzz-logs
mkdir -p "$LOGS"
# Sanitizer settings for the runs: leaks count as findings, UBSan prints where it stopped.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

SUMMARY=()
FOUND=0
printf -v HEADER '%-22s %6s %12s %9s %7s %7s %6s  %s' \
  target seconds executions exec/s cov ft corpus findings
for t in $TARGETS; do
  work=build-fuzz/corpus/$t
  crashes=fuzz/crashes/$t
  mkdir -p "$work" "$crashes"
  # A slow unit is no finding: on a busy machine a niced fuzzer can be held off the processor.
  before=$(find "$crashes" -type f ! -name 'slow-unit-*' | wc -l)
  log=$LOGS/$t.log
  echo "== $t: ${SECONDS_EACH} s"
  status=0
  # One process at a time and at the lowest priority: the fuzzer must not slow the desktop
  # or a build down.
  # Absolute folders: a target may change its working folder (cli_args works in its scratch).
  nice -n 19 "build-fuzz/fuzz/fuzz_$t" "$ROOT/$work" "$ROOT/fuzz/corpus/$t" \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$ROOT/$crashes/" >"$log" 2>&1 || status=$?
  after=$(find "$crashes" -type f ! -name 'slow-unit-*' | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | grep -E ' cov: ' | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  new=$((after - before))
  if [ "$status" -ne 0 ] || [ "$new" -gt 0 ]; then
    FOUND=1
    what=$(grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|property broken' "$log" || echo "exit status $status")
    findings="$new kept in $crashes/: $what (log: $log)"
    tail -n 40 "$log"
  else
    findings=none
  fi
  printf -v row '%-22s %6s %12s %9s %7s %7s %6s  %s' "$t" "$SECONDS_EACH" "${execs:-?}" \
    "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings"
  echo "$row"
  SUMMARY+=("$row")
done

echo
echo "$HEADER"
printf '%s\n' "${SUMMARY[@]}"
exit "$FOUND"
