#!/usr/bin/env bash
# Regenerates the rhyme songs, sung (assets/Audio/Songs) and instrumental
# (assets/Audio/Songs/Instrumental), their lyrics files (assets/Lyrics), the shell music
# (assets/Audio/Music) and the loudness of the sound effects, from the ABC scores in this
# folder. Needs: abcmidi fluidsynth fluid-soundfont-gm vorbis-tools sox python3-numpy
# festival festvox-us-slt-hts (the last two not with --no-voice).
set -euo pipefail
# Debian's python3, where python3-numpy lives, even when another python3 comes first on PATH.
PY=python3
[ -x /usr/bin/python3 ] && PY=/usr/bin/python3
exec "$PY" "$(dirname "$0")/make_songs.py" "$@"
