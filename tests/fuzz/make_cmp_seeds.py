#!/usr/bin/python3
"""Makes the .CMP decoder's fuzz seeds (corpus/fuzz_cmp_decode/) again, from
inputs made here and the package, packed by cmppack: run it after a change
of the format or of a method's stream, and commit what it writes.

    tests/fuzz/make_cmp_seeds.py CMPPACK PACKAGE_DIR OUT_DIR

Each method gets a seed the decoder takes whole (so that the fuzzer starts
inside its data, not at the header), and a few are made broken on purpose:
a length the data cannot fill, a cut, the signature alone, plain noise."""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'disk'))
import cmp_tool  # noqa: E402

LENGTH_AT = None  # where the header's 3-byte length stands (cmppack facts)


def wave(bits, channels, rate, frames, seed):
    """A PCM RIFF WAVE: a tone with a slow vibrato and a little noise."""
    rng = random.Random(seed)
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            x = math.sin(i * (0.05 + 0.01 * c) + 2 * math.sin(i * 0.003)) * 0.6 + rng.uniform(-0.02, 0.02)
            if bits == 8:
                data.append(max(0, min(255, int(128 + x * 127))))
            else:
                data += struct.pack('<h', int(x * 32000))
    align = channels * bits // 8
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * align, align, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def pack(cmppack, method, original, tmp):
    src = os.path.join(tmp, 'in')
    out = os.path.join(tmp, 'out.cmp')
    with open(src, 'wb') as f:
        f.write(original)
    subprocess.run([cmppack, 'pack', '-m', method, src, out], check=True, stdout=subprocess.DEVNULL)
    with open(out, 'rb') as f:
        return f.read()


def with_length(cmp, length):
    b = bytearray(cmp)
    b[LENGTH_AT:LENGTH_AT + 3] = length.to_bytes(3, 'little')
    return bytes(b)


def main():
    global LENGTH_AT
    cmppack, package, out_dir = sys.argv[1:4]
    LENGTH_AT = cmp_tool.facts(cmppack)['length_at']
    with open(os.path.join(package, 'VELMORA.HLP'), 'rb') as f:
        help_file = f.read()
    text = (b'the bells ring, hey you, be back ' * 40)[:1200]
    originals = {
        'general_text.cmp': ('general', text),
        'general_help.cmp': ('general', help_file[:3000]),
        'general_large.cmp': ('general', help_file),
        'audio_wave.cmp': ('audio', wave(16, 1, 22050, 1500, 1)),
        'audio_stereo8.cmp': ('audio', wave(8, 2, 11025, 1200, 2)),
        'audio_stereo16.cmp': ('audio', wave(16, 2, 22050, 700, 3) + b'!'),
        'stored_text.cmp': ('stored', text[:140]),
        'empty.cmp': ('stored', b''),
    }
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, (method, original) in originals.items():
            seeds[name] = pack(cmppack, method, original, tmp)
    seeds['huge_length.cmp'] = with_length(seeds['general_text.cmp'], 0xFFFFFF)
    seeds['huge_length_audio.cmp'] = with_length(seeds['audio_wave.cmp'], 0xFFFFFF)
    seeds['huge_length_stored.cmp'] = with_length(seeds['stored_text.cmp'], 0x7FFFFF)
    audio = seeds['audio_wave.cmp']
    seeds['truncated_half.cmp'] = audio[:len(audio) // 2]
    seeds['signature_only.cmp'] = b'CM'
    seeds['random.bin'] = bytes(random.Random(1994).randrange(256) for _ in range(600))
    os.makedirs(out_dir, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
        print('%-24s %6d bytes' % (name, len(data)))


if __name__ == '__main__':
    main()
