#!/bin/sh
# Makes the second corpus in OUTDIR: files of the kinds a publisher ships
# besides ours, made from Debian's packages and never tuned to: speech from
# espeak-ng at 8 and 16 bits and 8 to 44 kHz, stereo sounds made with sox,
# pink noise, sox's manual page as plain DOS text, a small program and a
# file that is compressed already. Deterministic: a fixed voice and speed,
# sox without dither (-D) and with its fixed random seed (-R).
#
# usage: tests/corpus/make_corpus.sh OUTDIR
# Needs espeak-ng, sox, groff-base and bsdextrautils (col), as installed by
# scripts/install-deps.sh.
set -eu
out=${1:?usage: make_corpus.sh OUTDIR}
for tool in espeak-ng sox groff col; do
  command -v "$tool" >/dev/null || { echo "make_corpus: $tool is not installed" >&2; exit 2; }
done
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# speak NAME RATE BITS TEXT: espeak-ng speaks at 22,050 Hz, 16 bits, mono;
# sox converts to the rate and sample size asked for.
speak() {
  espeak-ng -v en -s 160 -w "$tmp/$1.raw.wav" "$4"
  sox -R -D -V1 "$tmp/$1.raw.wav" -r "$2" -b "$3" "$out/$1"
}
speak SP8_8K.WAV 8000 8 "Please insert disk two and press any key."
speak SP8_11K.WAV 11025 8 "Setup is complete. You may now restart Windows."
speak SP8_22K.WAV 22050 8 "The file could not be found."
speak SP16_11K.WAV 11025 16 "Thank you for choosing our sounds."
speak SP16_22K.WAV 22050 16 "Good morning. You have new mail."
speak SP16_44K.WAV 44100 16 "Goodbye."

# Stereo: speech dry on the left and with the room's echo on the right; a
# plucked fifth, one string per channel.
espeak-ng -v en -s 160 -w "$tmp/hello.wav" "Hello, and welcome to the show."
sox -R -D -V1 "$tmp/hello.wav" -b 16 "$out/STEREO16.WAV" remix 1 1 reverb 50 50 100 100
sox -R -D -V1 -n -r 11025 -b 8 -c 2 "$out/STEREO8.WAV" synth 2 pluck C4 pluck G4 fade 0 2 1.5
sox -R -D -V1 -n -r 22050 -b 16 -c 1 "$out/PINK.WAV" synth 1.5 pinknoise vol 0.5

# A large manual page as a DOS text file: rendered for an ASCII terminal,
# overstrikes removed, tabs expanded, lines ended with CR LF.
man=$(dpkg -L sox | grep '/man1/sox\.1\.gz$' || true)
[ -f "$man" ] || { echo "make_corpus: sox's manual page is not installed" >&2; exit 2; }
gzip -dc "$man" | groff -t -man -Tascii -P-c 2>/dev/null | col -bx | sed 's/$/\r/' >"$out/SOXMAN.TXT"
[ "$(wc -c <"$out/SOXMAN.TXT")" -gt 100000 ] || { echo "make_corpus: the manual page did not render" >&2; exit 1; }

# A small program and a file that does not compress again.
cat "$(command -v espeak-ng)" >"$out/PROGRAM.BIN"
cp "$(dpkg -L sox | grep '/doc/sox/changelog\.gz$')" "$out/CHANGES.GZ"
