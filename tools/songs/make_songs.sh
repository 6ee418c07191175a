#!/usr/bin/env bash
# Regenerates the rhyme songs (assets/Audio/Songs), their lyrics files
# (assets/Lyrics) and the shell music (assets/Audio/Music) from the ABC scores
# in this folder. Needs: abcmidi fluidsynth fluid-soundfont-gm vorbis-tools sox.
set -euo pipefail
exec python3 "$(dirname "$0")/make_songs.py" "$@"
