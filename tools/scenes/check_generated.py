#!/usr/bin/env python3
"""Runs a generator into a temporary folder and compares what it writes with the committed
files; names every file that differs. Exit 1 on any difference.

Usage: check_generated.py GENERATOR COMMITTED_DIR [--exact]
  --exact: the committed folder's .json files must be exactly the generated ones (no extras).
"""
import filecmp
import os
import subprocess
import sys
import tempfile


def files_under(root):
    out = set()
    for folder, _, names in os.walk(root):
        for n in names:
            if "__pycache__" not in folder:
                out.add(os.path.relpath(os.path.join(folder, n), root))
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    exact = "--exact" in sys.argv
    generator, committed = args
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, "-B", generator, tmp], check=True)
        made = files_under(tmp)
        problems = []
        for rel in sorted(made):
            theirs = os.path.join(committed, rel)
            if not os.path.exists(theirs):
                problems.append("%s: generated but not committed" % rel)
            elif not filecmp.cmp(os.path.join(tmp, rel), theirs, shallow=False):
                problems.append("%s: differs from what the generator writes" % rel)
        if exact:
            for rel in sorted(files_under(committed) - made):
                if rel.endswith(".json"):
                    problems.append("%s: committed but not generated" % rel)
    for p in problems:
        print(os.path.join(committed, p.split(":")[0]) + ":" + p.split(":", 1)[1])
    if problems:
        print("regenerate with: python3 %s" % os.path.abspath(generator))
        return 1
    print("%d generated files match %s" % (len(made), committed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
