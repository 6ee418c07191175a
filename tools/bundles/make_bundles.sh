#!/usr/bin/env bash
# Builds the content server's bundles (server/content/bundles/) from their sources: the bonus
# rhyme "Twinkle Twinkle Little Star" (art in tools/art/bonus, its score in tools/songs, its
# scene in tools/bundles/twinkle.py), packed with tools/make_bundle.py, and the bundle list
# (index.json) that the rhyme menu reads. Needs rsvg-convert and the song tools (see tools/songs).
set -euo pipefail
cd "$(dirname "$0")/../.."
# The song tools need python3-numpy, which lives with Debian's python3.
SONG_PYTHON=python3; [ -x /usr/bin/python3 ] && SONG_PYTHON=/usr/bin/python3
out=server/content/bundles
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Sprites/Rhymes" "$stage/Audio/Songs" "$stage/Lyrics" "$stage/scenes" "$out"
for name in $(python3 -B -c 'import sys; sys.path.insert(0, "tools/bundles"); import twinkle; print(" ".join(twinkle.ART))'); do
  rsvg-convert "tools/art/bonus/$name.svg" -o "$stage/Sprites/Rhymes/$name.png"
done
python3 tools/png_recode.py "$stage/Sprites/Rhymes" >/dev/null
"$SONG_PYTHON" -B - "$stage" <<'PY'
import os, sys, tempfile
sys.path.insert(0, "tools/songs")
import make_songs
stage = sys.argv[1]
with tempfile.TemporaryDirectory(prefix="bundle-song.") as tmp:
    r = make_songs.build_song("TwinkleTwinkle", "Twinkle Twinkle Little Star", tmp,
                              os.path.join(stage, "Audio", "Songs"), os.path.join(stage, "Lyrics"), True)
print("song %.2f s, %d lyric lines, peak %.2f dB" % (r["seconds"], r["lines"], r["peak"]))
PY
python3 -B tools/bundles/twinkle.py "$stage/scenes"
python3 tools/make_bundle.py "$stage" "$out/TwinkleTwinkle.bundle" --name twinkle --version 1
python3 -B - "$out" <<'PY'
import json, os, sys
sys.path.insert(0, "tools/bundles")
import twinkle
out = sys.argv[1]
size = os.path.getsize(os.path.join(out, twinkle.BUNDLE))
doc = {"comment": "Bundles this server offers; written by tools/bundles/make_bundles.sh",
       "bundles": [{"file": twinkle.BUNDLE, "scene": twinkle.NAME, "title": twinkle.TITLE, "bytes": size}]}
with open(os.path.join(out, "index.json"), "w", encoding="utf-8") as f:
    f.write(json.dumps(doc, indent=1) + "\n")
print("bundle list written: %s (%d bytes)" % (twinkle.BUNDLE, size))
PY
