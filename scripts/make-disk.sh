#!/bin/sh
# make-disk.sh FOLDER OUT: a publisher's install disk from a folder holding
# files.txt and the files it names. Checks the list, builds the installers,
# EXPLODE and WINPROBE, packs every file, and only then puts OUT/disk/ and
# OUT/install.img in place, so that a refused list or a failed build leaves
# OUT as it was.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=make-disk.sh

usage() {
  cat <<'EOF'
usage: scripts/make-disk.sh FOLDER OUT
       scripts/make-disk.sh --help

Makes an install disk from FOLDER: FOLDER/files.txt names the files, one
a line as "PROGRAM NAME.EXT" (the installer that puts NAME.EXT into the
Windows directory, 1 to 8 letters; '#' starts a comment line), and FOLDER
holds the files. Writes OUT/disk/ (one PROGRAM.EXE a program, EXPLODE.EXE,
WINPROBE.EXE, each file packed as NAME.CMP, INSTALL.BAT, README.TXT) and
OUT/install.img, a 1.44 MB floppy image of the same files. README.TXT is
FOLDER/README.TXT if there is one, else one made from the list.

Limits: 64 rows an installer, 8.3 names in upper case, one 1.44 MB disk.
A list that breaks one is refused with one line, files.txt:LINE and what
is wrong, and nothing is written to OUT. Status 0: made; 1: refused or the
build failed; 2: wrong arguments.
EOF
}

for arg in "$@"; do
  case $arg in
    --help | -h) usage; exit 0 ;;
    --) break ;;
    -?*) echo "$me: unknown option $arg (see $me --help)" >&2; exit 2 ;;
  esac
done
[ "${1:-}" = "--" ] && shift
if [ $# -ne 2 ]; then
  echo "$me: needs FOLDER and OUT (see $me --help)" >&2
  exit 2
fi
given=$1
out=$2

if [ -e "$out" ] && [ ! -d "$out" ]; then
  echo "$me: $out is not a folder" >&2
  exit 2
fi

"$root/scripts/install-deps.sh"
python3 "$root/disk/package_list.py" check "$given" || exit 1
folder=$(cd "$given" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/make-disk.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
build=$work/build
log=$work/build.log
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDISK_ONLY=ON \
         -DPACKAGE_DIR="$folder" && cmake --build "$build" -j"$(nproc)" --target dist; } >"$log" 2>&1; then
  # A list refused by the disk step (a row that does not fit) names its line;
  # anything else is a build failure, shown as it came.
  line=$(grep '/files\.txt:[0-9]*: ' "$log" | head -1 || true)
  if [ -n "$line" ]; then
    # Named as the folder was given, like the other refusals.
    case $line in "$folder"/*) line="${given%/}/${line#"$folder"/}" ;; esac
    echo "$line" >&2
  else
    tail -n 40 "$log" >&2
    echo "$me: the build failed; nothing was written to $out" >&2
  fi
  exit 1
fi

# What was built: each row with its sizes and the method cmppack reports
# ("FILE: ok, N bytes, METHOD, check ..." from cmppack test).
disk=$build/dist/disk
printf '%-13s %-9s %9s %9s  %s\n' file installer bytes packed method
python3 "$root/disk/package_list.py" programs "$folder" | while read -r program; do
  python3 "$root/disk/package_list.py" names "$folder" "$program" | while read -r name; do
    packed=$disk/${name%.*}.CMP
    method=$("$build/tools/cmppack" test "$packed" | sed -n 's/.*: ok, [0-9]* bytes, \([^,]*\).*/\1/p')
    printf '%-13s %-9s %9d %9d  %s\n' "$name" "$program" "$(wc -c <"$folder/$name")" \
      "$(wc -c <"$packed")" "${method:-?}"
  done
done
for f in "$disk"/*.EXE "$disk"/INSTALL.BAT "$disk"/README.TXT; do
  printf '%-13s %-9s %9d\n' "${f##*/}" - "$(wc -c <"$f")"
done

# The new disk is copied into OUT under names of its own first (a move out
# of the temporary folder may be a copy), and only then takes the place of
# an earlier one, so OUT never holds half a disk under the real names.
mkdir -p "$out"
staged_disk=$out/.disk.new.$$
staged_image=$out/.install.img.new.$$
trap 'rm -rf "$work" "$staged_disk" "$staged_image"' EXIT
cp -pR "$disk" "$staged_disk"
cp -p "$build/dist/install.img" "$staged_image"
rm -rf "$out/disk"
mv "$staged_disk" "$out/disk"
mv -f "$staged_image" "$out/install.img"
free=$(mdir -i "$out/install.img" :: | sed -n 's/^ *\([0-9 ]*[0-9]\) bytes free.*/\1/p' | tr -d ' ')
echo "made $out/disk and $out/install.img: $(ls "$out/disk" | wc -l) files, $free bytes free on the 1.44 MB disk"
