"""Twinkle Twinkle Little Star, the bonus rhyme: a scene shipped in a content bundle, made
like the packaged rhymes. Its own art lies in the bundle under the same folders as the
packaged assets (Sprites/Rhymes, Audio/Songs, Lyrics); shell art comes from the app.

Run through tools/bundles/make_bundles.sh; `python3 twinkle.py OUT_SCENES_FOLDER` writes the scene.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scenes"))

from kit import RHYMES as R, Character, animator, component, rhyme_scene, stars, write_scene  # noqa: E402

NAME = "TwinkleTwinkle"
TITLE = "Twinkle Twinkle Little Star"
BUNDLE = "TwinkleTwinkle.bundle"
# Pictures that go into the bundle (rendered from tools/art/bonus).
ART = ["tts_bg", "tts_star", "tts_moon", "tts_child"]


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character("Little Star", R + "tts_star.png", (0.4, 2.3), scale=1.1, order=3, components=[
            animator("Animations/Shell/star.controller.json"),
            component("Star_Blink", StarAnim="Scale", speed=0.55)]),
        Character("Moon", R + "tts_moon.png", (-5.3, 3.5), order=2),
        Character("Child", R + "tts_child.png", (-3.4, -0.75), order=3),
    ]


def scene():
    twinkles = stars([(-8.4, 1.2, 0.35), (4.6, 3.9, 0.4), (7.9, 2.2, 0.3), (-2.6, 4.3, 0.3), (3.2, 0.6, 0.25)])
    return rhyme_scene(NAME, NAME, TITLE, "tts_bg.png", characters(), wide=False, extra=twinkles)


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_scene(out, scene())
