#!/usr/bin/env bash
# Regenerates the packaged content from its sources, in this order: art (SVG -> PNG), songs,
# music and lyrics (ABC scores -> MIDI -> audio -> OGG, lyric timings from the same scores),
# sound effects (sox, normalised by loudness with ffmpeg), animation clips and controllers,
# and the scene files. Installs the Debian tools it needs first. Options go to the songs
# (tools/songs/make_songs.sh), e.g. --no-voice for instrumental songs only.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=(librsvg2-bin abcmidi fluidsynth fluid-soundfont-gm vorbis-tools sox ffmpeg python3 python3-numpy
       festival festvox-us-slt-hts aubio-tools pocketsphinx pocketsphinx-en-us)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
bash tools/make_art.sh
python3 -B tools/art/moreapps/make_moreapps.py
if [ -f tools/songs/make_songs.sh ]; then bash tools/songs/make_songs.sh "$@"; fi
python3 -B tools/sounds/make_sounds.py
python3 -B tools/animations/make_animations.py
python3 -B tools/scenes/make_scenes.py
bash tools/bundles/make_bundles.sh
echo "content regenerated"
