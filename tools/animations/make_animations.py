#!/usr/bin/env python3
"""Writes the rhymes' generated clips and controllers under assets/Animations/.

Each rhyme that has a module here (jack_and_jill.py, ...) defines folder() returning an
anim_kit.Folder; this writes them all. Run: python3 tools/animations/make_animations.py [out]
"""
import importlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

RHYMES = ["jack_and_jill", "its_raining", "humpty_dumpty", "itsy_bitsy_spider", "baa_baa_black_sheep"]


def main(out):
    for name in RHYMES:
        if os.path.exists(os.path.join(HERE, name + ".py")):
            importlib.import_module(name).folder().write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "assets", "Animations"))
