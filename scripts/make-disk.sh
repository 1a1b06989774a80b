#!/bin/sh
# make-disk.sh [--disk SIZE] [--set] [--build DIR] FOLDER OUT: a publisher's install
# disk from a folder holding files.txt and the files it names. Reads its
# options here, before anything is installed or built, then hands FOLDER and
# OUT on as arguments of their own to disk/publish.py, which checks the list
# and OUT, builds, packs and only then puts OUT/disk/ and OUT/install.img in
# place, so that a refused list or a failed build leaves OUT as it was.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=make-disk.sh

usage() {
  cat <<'EOF'
usage: scripts/make-disk.sh [--disk SIZE] [--set] [--build DIR] [--] FOLDER OUT
       scripts/make-disk.sh --help

Makes an install disk from FOLDER: FOLDER/files.txt names the files, one
a line as "PROGRAM NAME.EXT" (the installer that puts NAME.EXT into the
Windows directory, 1 to 8 letters; a line whose first character that is
not blank is '#' is a comment), and FOLDER holds the files. Writes
OUT/disk/ (one PROGRAM.EXE a program, EXPLODE.EXE, WINPROBE.EXE, each file
packed as NAME.CMP, INSTALL.EXE, INSTALL.BAT, README.TXT) and OUT/install.img, a floppy
image of the same files. README.TXT is FOLDER/README.TXT if there is one,
else one made from the list.

  --disk SIZE   the floppy, in KB: 360, 720 (5.25" and 3.5" double
                density), 1200, 1440 (high density) or 2880; 1440 unless
                given
  --set         a set of disks for a package that needs more than one:
                OUT/disk1/ and OUT/disk1.img, OUT/disk2/ ... Each file goes
                whole onto one disk, in list order; the first disk holds
                INSTALL, which asks for each next disk by its number
  --build DIR   build in DIR and keep it, so that the next disk made with
                the same DIR compiles nothing again (a new or empty folder,
                or one an earlier --build made; one run at a time)
  --            ends the options: FOLDER or OUT may begin with '-'

Limits: 64 rows an installer, 8.3 names in upper case, no DOS device or
command as a name, files inside FOLDER (no link to elsewhere), each under
16 MB, one disk of SIZE (without --set). A list that breaks one is refused with one line,
files.txt:LINE and what is wrong, and nothing is written to OUT. OUT may
not be FOLDER or inside it; an earlier disk in OUT is replaced only as
make-disk.sh wrote it. Status 0: made; 1: refused or the build failed;
2: wrong arguments.
EOF
}

. "$root/scripts/args.sh"

# Options anywhere before '--'; the operands are gathered behind the
# arguments still to read, so that each keeps its bytes whatever they are.
disk=1440
set=
build=
build_given=
left=$#
while [ "$left" -gt 0 ]; do
  arg=$1
  shift
  left=$((left - 1))
  case $arg in
    --help | -h) usage; exit 0 ;;
    --set) set=1 ;;
    --disk | --build)
      [ "$left" -gt 0 ] || wrong "$arg needs a value"
      value=$1
      shift
      left=$((left - 1))
      if [ "$arg" = --disk ]; then disk=$value; else build=$value; build_given=1; fi ;;
    --disk=*) disk=${arg#--disk=} ;;
    --build=*) build=${arg#--build=}; build_given=1 ;;
    --)
      while [ "$left" -gt 0 ]; do
        set -- "$@" "$1"
        shift
        left=$((left - 1))
      done ;;
    -?*) wrong "unknown option $arg" ;;
    *) set -- "$@" "$arg" ;;
  esac
done
case $disk in
  360 | 720 | 1200 | 1440 | 2880) ;;
  *) wrong "--disk $disk: the sizes are 360, 720, 1200, 1440 and 2880" ;;
esac
if [ -n "$build_given" ] && [ -z "$build" ]; then
  wrong "--build needs a folder"
fi
if [ $# -ne 2 ]; then
  wrong "needs FOLDER and OUT"
fi

"$root/scripts/install-deps.sh"
exec python3 "$root/disk/publish.py" "$disk" "$build" "$set" "$1" "$2"
