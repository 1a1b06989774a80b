#!/bin/sh
# Installs what the build, the tests and the demo need, from Debian's
# packages, and any further packages named as arguments (what one script
# alone needs, such as the screenshot's X tools). Only missing packages are
# installed; needs root (or sudo).
set -eu
me=install-deps.sh
for arg in "$@"; do
  case $arg in
    --help | -h)
      cat <<'USAGE'
usage: scripts/install-deps.sh [PACKAGE...]
       scripts/install-deps.sh --help

Installs with apt-get the Debian packages that the build, the tests and
the demo need, and the PACKAGEs named, those of them that are missing
(nothing when none is). Needs root, or sudo.
USAGE
      exit 0 ;;
    -*) echo "$me: unknown option $arg (see $me --help)" >&2; exit 2 ;;
  esac
  # A Debian package's name; anything else would reach apt-get's command
  # line as a pattern or be split and globbed by the shell.
  case $arg in
    *[!a-z0-9+.-]* | [!a-z0-9]* | ?) echo "$me: $arg is not the name of a Debian package" >&2; exit 2 ;;
  esac
done
PACKAGES="cmake make g++ binutils googletest libgtest-dev python3 util-linux dosbox mtools \
clang libclang-rt-14-dev valgrind gzip bzip2 xz-utils flac zstd wavpack \
espeak-ng sox groff-base bsdextrautils dosfstools python3-unicorn xvfb xdotool ninja-build clang-format-14 $*"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
