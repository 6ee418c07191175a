#!/usr/bin/env python3
"""Pictures of one sung line for the docs: the vocal stem's waveform with the score's note
onsets marked (the line's first note in red), and sox spectrograms of the stem and the mix.

    python3 voice_pictures.py OUT_FOLDER [SONG [LINE]]     (default HumptyDumpty, line 1)
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_songs  # noqa: E402
import sing  # noqa: E402

WIDTH, HEIGHT = 1200, 220


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].astype(np.uint8).tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def waveform(path, x, rate, start, end, onsets):
    img = np.full((HEIGHT, WIDTH, 3), 255, dtype=np.int32)
    img[HEIGHT // 2, :] = (200, 200, 200)
    seg = x[int(start * rate):int(end * rate)]
    per = max(1, len(seg) // WIDTH)
    peak = max(1e-6, np.max(np.abs(seg)))
    for col in range(WIDTH):
        part = seg[col * per:(col + 1) * per]
        if not len(part):
            break
        lo = int(HEIGHT / 2 - part.max() / peak * (HEIGHT / 2 - 8))
        hi = int(HEIGHT / 2 - part.min() / peak * (HEIGHT / 2 - 8))
        img[max(0, lo):min(HEIGHT, hi + 1), col] = (40, 90, 200)
    for k, t in enumerate(onsets):
        col = int((t - start) / (end - start) * WIDTH)
        if 0 <= col < WIDTH:
            colour = (220, 30, 30) if k == 0 else (245, 150, 20)
            img[::3, col] = colour
    write_png(path, img)


def main():
    out = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else "HumptyDumpty"
    index = int(sys.argv[3]) - 1 if len(sys.argv) > 3 else 0
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, name + ".mid")
        make_songs.abc_to_midi(os.path.join(HERE, name + ".abc"), mid)
        midi = make_songs.Midi(mid)
        lines = sing.melody_lines(midi, make_songs.lyric_lines(midi)[0][2])
        y, _ = sing.sing(name, lines, midi.seconds(midi.last_note_off()) + 1.5, tmp)
        line = lines[index]
        start, end = line[0]["on"] - 0.25, line[-1]["off"] + 0.25
        waveform(os.path.join(out, "%s_line%d_waveform.png" % (name, index + 1)), y, sing.RATE, start, end,
                 [n["on"] for n in line])
        stem = os.path.join(tmp, "stem.wav")
        sing.write_wav(stem, y)
        text = " ".join(w for w, _ in sing.words_of(line))
        subprocess.run(["sox", stem, "-n", "trim", "%.3f" % start, "%.3f" % (end - start), "rate", "16k",
                        "spectrogram", "-x", "800", "-y", "129", "-z", "90", "-t", "%s: \"%s\" (voice)" % (name, text),
                        "-o", os.path.join(out, "%s_line%d_voice.png" % (name, index + 1))], check=True)
        mix = os.path.join(make_songs.REPO, "assets", "Audio", "Songs", name + ".ogg")
        subprocess.run(["sox", mix, "-n", "remix", "-", "trim", "%.3f" % start, "%.3f" % (end - start), "rate", "16k",
                        "spectrogram", "-x", "800", "-y", "129", "-z", "90",
                        "-t", "%s: \"%s\" (sung song as shipped)" % (name, text),
                        "-o", os.path.join(out, "%s_line%d_song.png" % (name, index + 1))], check=True)


if __name__ == "__main__":
    main()
