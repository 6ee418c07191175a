#!/usr/bin/env python3
"""Checks the loudness of every packaged sound against the targets make_songs.py sets.

  songs (Audio/Songs, sung and instrumental)  SONG_LUFS +- 1 LU, all within 1 LU of each other
  music (Audio/Music)                         MUSIC_LUFS +- 1 LU
  effects (every other OGG under Audio/)      EFFECT_LUFS +- 1.5 LU (the peak only, under 0.4 s)
  every file                                  sample peak at most -0.5 dBFS

    python3 check_loudness.py ASSETS_FOLDER

Prints one line per file and "N passed, N failed"; exits 1 on any miss.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import loudness  # noqa: E402
import make_songs  # noqa: E402

TOLERANCE = 1.0
EFFECT_TOLERANCE = 1.5
SPREAD = 1.0
MAX_PEAK_DB = -0.5


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    audio = os.path.join(sys.argv[1], "Audio")
    groups = []
    songs = os.path.join(audio, "Songs")
    song_files = sorted(os.path.join(dp, f) for dp, _, fs in os.walk(songs) for f in fs if f.endswith(".ogg"))
    music_dir = os.path.join(audio, "Music")
    music_files = sorted(os.path.join(music_dir, f) for f in os.listdir(music_dir) if f.endswith(".ogg"))
    groups.append(("song", song_files, make_songs.SONG_LUFS, TOLERANCE))
    groups.append(("music", music_files, make_songs.MUSIC_LUFS, TOLERANCE))
    groups.append(("effect", make_songs.effect_files(audio), make_songs.EFFECT_LUFS, EFFECT_TOLERANCE))
    passed = failed = 0
    song_levels = []
    for kind, files, target, tol in groups:
        if not files:
            print("FAIL no %s files under %s" % (kind, audio))
            failed += 1
        for path in files:
            lufs, peak = loudness.measure(path)
            peak_db = 20 * math.log10(max(peak, 1e-9))
            short = loudness.read_audio(path)[0].shape[0] < loudness.BLOCK * 44100 and kind == "effect"
            # A clip shorter than one 400 ms block has no gated loudness: its peak is checked.
            ok = (short or abs(lufs - target) <= tol) and peak_db <= MAX_PEAK_DB
            if kind == "song":
                song_levels.append((lufs, path))
            print("%s %-6s %-48s %7.2f LUFS (target %.0f +- %.1f)  peak %6.2f dBFS" % (
                "ok  " if ok else "FAIL", kind, os.path.relpath(path, audio), lufs, target, tol, peak_db))
            passed += ok
            failed += not ok
    if song_levels:
        lo, hi = min(song_levels), max(song_levels)
        ok = hi[0] - lo[0] <= SPREAD
        print("%s songs span %.2f LU (%s to %s), at most %.1f" % (
            "ok  " if ok else "FAIL", hi[0] - lo[0], os.path.relpath(lo[1], audio),
            os.path.relpath(hi[1], audio), SPREAD))
        passed += ok
        failed += not ok
    if failed:
        print("to mend: bash tools/songs/make_songs.sh (sets songs, music and effects)")
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
