#!/usr/bin/env bash
# Builds the core for Windows with mingw-w64 (preset windows-core) and runs its unit tests
# under wine, printing each test binary's results, then replays the fuzz targets' seed
# corpora. Installs the cross compiler and wine when they are missing. Not part of
# scripts/test.sh: it needs wine and takes a while.
# Exit status: 0 when every test binary and corpus run passed, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++-mingw-w64-x86-64-posix wine64 libgtest-dev nlohmann-json3-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
      echo "test-windows: need root or sudo to install: ${missing[*]}" >&2; exit 1
    fi
  fi
  echo "test-windows: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

WINE=$(command -v wine64 || true)
[ -n "$WINE" ] || WINE=/usr/lib/wine/wine64
if [ ! -x "$WINE" ]; then
  echo "test-windows: wine64 not found" >&2
  exit 1
fi

BUILD_DIR=build-windows
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset windows-core "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# A wine prefix of our own, without the .NET and browser installers wine offers otherwise.
export WINEPREFIX="$PWD/$BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
"$WINE" wineboot --init >/dev/null 2>&1 || true

shopt -s nullglob
status=0
summary=()
for exe in "$BUILD_DIR"/bin/test_*.exe; do
  name=$(basename "$exe" .exe)
  echo "=== $name (wine)"
  # The binaries read their fixtures by absolute path; wine maps / to drive Z:.
  if "$WINE" "$exe" --gtest_brief=1 2>&1 | tr -d '\r' | tee "$BUILD_DIR/$name.log"; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  count=$(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$BUILD_DIR/$name.log" | tail -1 || true)
  summary+=("$(printf '%-26s %-7s %s' "$name" "$result" "$count")")
done
# The fuzz targets' plain builds run their seed corpora once (parsers of files and wire bytes).
for exe in "$BUILD_DIR"/fuzz/fuzz_*.exe; do
  name=$(basename "$exe" .exe)
  target=${name#fuzz_}
  if out=$("$WINE" "$exe" "$PWD/fuzz/corpus/$target" 2>&1 | tr -d '\r'); then
    result=passed
  else
    result=FAILED
    status=1
    echo "=== $name (wine)"
    echo "$out"
  fi
  count=$(echo "$out" | grep -Eo '[0-9]+ inputs ran clean' | tail -1 || true)
  summary+=("$(printf '%-26s %-7s %s' "$name" "$result" "${count:-}")")
done
"$WINE" wineserver -k >/dev/null 2>&1 || "$(dirname "$WINE")/wineserver" -k >/dev/null 2>&1 || true

if [ ${#summary[@]} -eq 0 ]; then
  echo "test-windows: no test binaries in $BUILD_DIR" >&2
  exit 1
fi
echo
echo "Windows core tests and fuzz corpus runs under wine:"
printf '  %s\n' "${summary[@]}"
exit $status
