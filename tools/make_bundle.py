#!/usr/bin/env python3
"""Packs a folder into a content bundle: a zip with manifest.json, scenes and their assets.

  python3 tools/make_bundle.py FOLDER OUT [--name NAME] [--version VERSION]

The folder's own manifest.json is used when it has one (its listed paths must exist);
otherwise one is written: every .json file under scenes/ is a scene, every other file an
asset. The zip is reproducible: entries sorted, fixed times, already-compressed media stored.
"""
import argparse
import json
import os
import sys
import zipfile

STORED = {".png", ".jpg", ".jpeg", ".ogg", ".mp4", ".webm", ".zip"}
FIXED_TIME = (2020, 1, 1, 0, 0, 0)


def safe(path):
    parts = path.split("/")
    return (path and not path.startswith("/") and "\\" not in path and ":" not in path
            and all(p not in ("", ".", "..") for p in parts))


def collect(folder):
    files = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for n in sorted(names):
            rel = os.path.relpath(os.path.join(root, n), folder).replace(os.sep, "/")
            if rel != "manifest.json":
                files.append(rel)
    return sorted(files)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder")
    ap.add_argument("out")
    ap.add_argument("--name")
    ap.add_argument("--version", default="1")
    a = ap.parse_args()

    files = collect(a.folder)
    for f in files:
        if not safe(f):
            sys.exit(f"make_bundle: '{f}' is not a plain relative path")
    own = os.path.join(a.folder, "manifest.json")
    if os.path.exists(own):
        with open(own, encoding="utf-8") as fh:
            manifest = json.load(fh)
        if a.name:
            manifest["name"] = a.name
    else:
        scenes = [f for f in files if f.startswith("scenes/") and f.endswith(".json")]
        manifest = {"name": a.name or os.path.basename(os.path.abspath(a.folder)), "version": a.version,
                    "scenes": scenes, "assets": [f for f in files if f not in scenes]}
    if not manifest.get("name"):
        sys.exit("make_bundle: the manifest needs a name")
    for key in ("scenes", "assets"):
        for p in manifest.get(key, []):
            if p not in files:
                sys.exit(f"make_bundle: manifest {key} lists '{p}', which {a.folder} does not hold")

    tmp = a.out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        def add(name, data):
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.external_attr = 0o644 << 16
            stored = os.path.splitext(name)[1].lower() in STORED
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
        add("manifest.json", (json.dumps(manifest, indent=2, ensure_ascii=False) + "\n").encode("utf-8"))
        for f in files:
            with open(os.path.join(a.folder, f), "rb") as fh:
                add(f, fh.read())
    os.replace(tmp, a.out)
    print(f"make_bundle: {a.out}: {manifest['name']} {manifest.get('version', '')}, "
          f"{len(manifest.get('scenes', []))} scenes, {len(manifest.get('assets', []))} assets, {len(files)} files")


if __name__ == "__main__":
    main()
