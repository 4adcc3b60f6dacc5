#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed; safe to run again. Works as root or via sudo.
#   scripts/setup-deps.sh [--fuzz|--bench|--sanitize]
#       --fuzz adds clang and its libFuzzer runtime, --bench pandas (the analyzer benchmark's
#       yardstick), --sanitize clang-tidy (the sanitizer run's static checks)
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libqcustomplot-dev libgl-dev
  libgtest-dev libgmock-dev
  nlohmann-json3-dev
  xvfb xauth
  srecord
  python3
  clang-format
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(python3-pandas)
fi
if [ "${1:-}" = "--sanitize" ]; then
  PACKAGES+=(clang-tidy)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
