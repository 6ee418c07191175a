#!/usr/bin/env python3
"""Makes the rhymes' sound effects: every rhyme module here (jack_and_jill.py, ...) defines
make(work, out) that synthesises into the work folder and normalises into out
(assets/Audio/<Rhyme>/). Run: python3 tools/sounds/make_sounds.py
"""
import importlib
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

RHYMES = ["jack_and_jill", "its_raining", "humpty_dumpty", "itsy_bitsy_spider", "baa_baa_black_sheep"]


def main(out):
    for name in RHYMES:
        if os.path.exists(os.path.join(HERE, name + ".py")):
            with tempfile.TemporaryDirectory() as work:
                importlib.import_module(name).make(work, out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "assets", "Audio"))
