#!/usr/bin/env python3
"""Writes every scene file (assets/scenes/*.json) and the build list.

The shell's screens come from shell.py, each rhyme from its module in rhymes/, the playground
and the engine showcase from playground.py and demo.py; kit.py holds the shared pieces.
Run: python3 tools/scenes/make_scenes.py [output folder, default assets/scenes]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo  # noqa: E402
import kit  # noqa: E402
import peer  # noqa: E402
import playground  # noqa: E402
import shell  # noqa: E402
from rhymes import (baa_baa_black_sheep, humpty_dumpty, its_raining, itsy_bitsy_spider,  # noqa: E402
                    jack_and_jill)

# The build list's order: the shell first (home is scene 0), then the rhymes as the menu
# lists them, then the playground, the showcase, the benchmark scenes and the home screen variant.
SCENES = [shell.home, shell.menu, shell.credits,
          jack_and_jill.scene, its_raining.scene, humpty_dumpty.scene, itsy_bitsy_spider.scene,
          baa_baa_black_sheep.scene,
          playground.scene, demo.scene, peer.scene, peer.empty_scene, shell.home_variant]


def main(out):
    os.makedirs(out, exist_ok=True)
    names = []
    for make in SCENES:
        scene = make()
        kit.write_scene(out, scene)
        names.append(scene["name"])
    kit.write_json(os.path.join(out, "build.json"), {"generated": kit.GENERATED, "scenes": names})


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "assets", "scenes"))
