#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it with dpkg-deb -x into a temporary
# root and checks what it holds: the programs, their manual pages and completion, the desktop
# entries (desktop-file-validate) and icons, the shared files and the control data; then runs
# the unpacked programs.
#   test_package.sh BUILD_DIR CPACK PACKAGE VERSION PROGRAM...
set -uo pipefail
BUILD=$1 CPACK=$2 NAME=$3 VERSION=$4
shift 4
PROGRAMS=("$@")

# A tool the test needs that is missing fails it: scripts/setup-deps.sh installs them.
for tool in "$CPACK" dpkg-deb dpkg-shlibdeps file desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2
    exit 1
  fi
done

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
start=$(date +%s%N)
if ! "$CPACK" --config "$BUILD/CPackConfig.cmake" -B "$TMP/out" >"$TMP/cpack.log" 2>&1; then
  cat "$TMP/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
DEB=$TMP/out/${NAME}_${VERSION}_$(dpkg --print-architecture).deb
if [ ! -f "$DEB" ]; then
  ls -l "$TMP/out" >&2
  echo "FAIL: no $(basename "$DEB")" >&2
  exit 1
fi
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes," \
  "made in $((($(date +%s%N) - start) / 1000000)) ms"

ROOT=$TMP/root
dpkg-deb -x "$DEB" "$ROOT" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }

# Control data: the version from the project, the libraries found by dpkg-shlibdeps, the
# note about the serial ports.
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version is $(dpkg-deb -f "$DEB" Version)"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6serialport6 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$DEB" "$TMP/control"
grep -q 'usermod -aG dialout' "$TMP/control/postinst" || fail "postinst says nothing of dialout"

# Every program with its manual page and completion.
for p in "${PROGRAMS[@]}"; do
  [ -x "$ROOT/usr/bin/$p" ] || fail "/usr/bin/$p missing"
  page=$ROOT/usr/share/man/man1/$p.1.gz
  if [ -f "$page" ]; then
    text=$(zcat "$page")
    grep -q "^\.TH \"\?$(tr a-z A-Z <<<"$p")\"\? \"\?1" <<<"$text" || fail "$p.1.gz is no manual page"
    grep -qF -- "$VERSION" <<<"$text" || fail "$p.1.gz does not name version $VERSION"
  else
    fail "manual page of $p missing"
  fi
  completion=$ROOT/usr/share/bash-completion/completions/$p
  if [ -f "$completion" ]; then
    bash -n "$completion" || fail "completion of $p does not parse"
    grep -qE "^complete -F [a-z_]+ (.* )?$p( |$)" "$completion" || fail "completion not set for $p"
  else
    fail "completion of $p missing"
  fi
done
grep -q '^\.SS scan' <<<"$(zcat "$ROOT/usr/share/man/man1/kamsa-cli.1.gz")" ||
  fail "kamsa-cli's manual page lacks its subcommands"

for app in kamsa burnix; do
  entry=$ROOT/usr/share/applications/$app.desktop
  desktop-file-validate "$entry" || fail "$app.desktop is not valid"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$ROOT/usr/bin/$exec" ] || fail "$app.desktop starts '$exec', which is not in /usr/bin"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$ROOT/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon missing"
done

share=$ROOT/usr/share/$NAME
for f in codes.cfg helpfile.txt comports.cfg examples/demo_control_board.hex; do
  [ -f "$share/$f" ] || fail "$share/$f missing"
done
# The access codes belong to root and are read-only for everyone else.
codes=$(dpkg-deb -c "$DEB" | grep "/codes\.cfg$")
grep -qE "^-rw-r--r-- root/root .* \./usr/share/$NAME/codes\.cfg$" <<<"$codes" ||
  fail "codes.cfg is not root's with mode 0644: $codes"

# The unpacked programs run, in a folder that holds nothing of theirs and with a home of their
# own: every one prints the package version; bzflash finds codes.cfg in the shared folder
# (no warning of a missing codes file) and a command line makes no per-user folder.
mkdir -p "$TMP/work" "$TMP/home"
cd "$TMP/work"
export HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config QT_QPA_PLATFORM=offscreen
for p in "${PROGRAMS[@]}"; do
  out=$("$ROOT/usr/bin/$p" --version 2>&1) || fail "$p --version failed: $out"
  [ "$out" = "$p $VERSION" ] || fail "$p --version printed '$out'"
done
out=$("$ROOT/usr/bin/bzflash" --help 2>&1) || fail "bzflash --help failed"
[[ $out == "usage: bzflash "* ]] || fail "bzflash --help printed: $out"
"$ROOT/usr/bin/bzflash" --com 200 --target qpx missing.hex >"$TMP/bz.out" 2>"$TMP/bz.err"
rc=$?
[ "$rc" = 1 ] || fail "bzflash on a missing file exited with $rc"
if grep -q 'no codes.cfg' "$TMP/bz.err"; then fail "bzflash did not find the shared codes.cfg"; fi
[ ! -e "$XDG_CONFIG_HOME/$NAME" ] || fail "a command line made the per-user folder"

if [ "$status" = 0 ]; then echo "package: all checks passed"; fi
exit "$status"
