#!/usr/bin/env bash
# Processor time of a flash run whose port goes away: bzflash flashes a full 64 KiB image
# into invsim, invsim is killed after a few pages (its pseudo-terminal hangs up, as a pulled
# USB adapter does), and the script prints how much processor time bzflash used from then
# until it exited, against the time that took.
#   bench/lost_port.sh [BUILD_DIR] [SECONDS_BEFORE_THE_KILL]
set -euo pipefail
BUILD=${1:-build}
BEFORE=${2:-2}
BIN="$(cd "$BUILD/bin" && pwd)"
WORK=$(mktemp -d)
SIM=""; BZ=""
trap 'kill $SIM $BZ 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - <<'PY'
import random
random.seed(7)
lines = []
for addr in range(0, 0x10000, 32):
    rec = [32, addr >> 8, addr & 255, 0] + [random.randrange(256) for _ in range(32)]
    lines.append(':' + ''.join('%02X' % b for b in rec) + '%02X' % (-sum(rec) & 255))
lines.append(':00000001FF')
open('full.hex', 'w').write('\n'.join(lines) + '\n')
PY
"$BIN/invsim" --workdir "$WORK" --com 3 --ids 1 </dev/null >/dev/null 2>&1 &
SIM=$!
sleep 0.5
"$BIN/bzflash" --com 3 --target qpx --address 1 full.hex >out.txt 2>err.txt &
BZ=$!
sleep "$BEFORE"
HZ=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' "/proc/$BZ/stat" 2>/dev/null || echo ""; }
c0=$(cpu)
t0=$(date +%s.%N)
kill -TERM "$SIM"
wait "$SIM" 2>/dev/null || true
SIM=""
c1=$c0
while kill -0 "$BZ" 2>/dev/null; do
  c=$(cpu)
  [ -n "$c" ] && c1=$c
  sleep 0.02
done
t1=$(date +%s.%N)
rc=0; wait "$BZ" || rc=$?
BZ=""
awk -v a="$c0" -v b="$c1" -v hz="$HZ" -v t0="$t0" -v t1="$t1" -v rc="$rc" \
  'BEGIN { printf "bzflash after the port was lost: %.2f s of processor time in %.2f s, exit %d\n", (b-a)/hz, t1-t0, rc }'
echo "last lines of its log:"
tail -n 3 out.txt | sed 's/^/  /'
echo "standard error:"
sed 's/^/  /' err.txt
