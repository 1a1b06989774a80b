#!/bin/bash
# Rebuilds the six files of the install package in this folder.
# Needs espeak-ng, sox and python3 (apt-get install espeak-ng sox); the build
# itself only uses the committed results. Runs are repeatable: sox is told not
# to dither (-D) and its synthesis noise is seeded (-R), and espeak-ng is
# deterministic for a given version.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# speak TEXT OUT RATE BITS: a short spoken prompt, normalised, with a little
# silence either side as the Windows 3.x event sounds had.
speak() {
  espeak-ng -v en-us -s 150 -p 45 -w "$tmp/raw.wav" "$1"
  sox -R -D "$tmp/raw.wav" -r "$3" -b "$4" -c 1 -e $([ "$4" = 8 ] && echo unsigned || echo signed) \
      "$2" gain -n -1 pad 0.08 0.12
}
speak "Now what?"     NOW_WHAT.WAV 22050 16
speak "Hey, you!"     HEY_YOU.WAV  11025 8
speak "Be right back" BE_BACK.WAV  22050 8

# BELLS: two struck chimes, each a few inharmonic partials under a decaying
# envelope, 16-bit at 22050 Hz.
chime() { # OUT BASE_HZ
  sox -R -D -n -r 22050 -b 16 -c 1 "$1" synth 0.8 \
      sine "$2" sine "$(echo "$2*2.76" | bc -l)" sine "$(echo "$2*5.40" | bc -l)" \
      remix 1v0.6,2v0.3,3v0.15 fade q 0.004 0.8 0.75
}
chime "$tmp/c1.wav" 1046.5
chime "$tmp/c2.wav" 784
sox -R -D "$tmp/c1.wav" "$tmp/c2.wav" BELLS.WAV gain -n -2

# BUZZER: a harsh two-square-wave buzz with a slight beat, 8-bit at 11025 Hz.
sox -R -D -n -r 11025 -b 8 -c 1 -e unsigned BUZZER.WAV synth 1.1 \
    square 150 square 153 remix 1v0.5,2v0.5 gain -n -3 fade t 0.01 1.1 0.06

python3 make_help.py VELMORA.HLP
