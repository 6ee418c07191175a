#!/usr/bin/env python3
"""The more-apps content: the thumbnail catalogue and its version text, the thumbnails, the
more-apps page, the video list with short demo videos, the linked buttons' pictures and the
strip's panel. Made from the house-promotion art (tools/art/promo/make_promo.py must have run).

Writes the served copy into server/content/ (versionInfo/, xmlForThumbs/, moreapps/,
VideoMoreapps/) and the same files into assets/MoreApps/ (read offline), plus assets/MoreApps/
buttons/ and panel_moreApps.png (the scenes' own pictures). Needs rsvg-convert and ffmpeg.

    python3 tools/art/moreapps/make_moreapps.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "art", "promo"))
import make_promo as promo  # noqa: E402

SERVED = os.path.join(REPO, "server", "content")
PACKAGED = os.path.join(REPO, "assets", "MoreApps")
PROMO_ART = os.path.join(REPO, "assets", "Promo")
VERSION = "1"
STORE = "https://apps.example.com/store/apps/details?id=org.example.maker.%s"
CAMPAIGN = "&referrer=utm_source%%3Dlumbly%%26utm_medium%%3Dmoreapps%%26utm_campaign%%3D%s-thumb"

# (unique name, priority): the thumbnails' share of the rotation, and the apps with a video.
THUMBS = [("CountingDucks", 3), ("BedtimeMoon", 2), ("FarmFriends", 1)]
VIDEOS = ["CountingDucks", "BedtimeMoon", "FarmFriends"]
# The linked buttons' pictures: the name selects the link (build settings moreApps.links.*).
BUTTONS = [("Pellow", "CountingDucks"), ("Tamsk", "BedtimeMoon"), ("Ruvio", "FarmFriends"), ("Zenby", "AlphabetTrain")]
VIDEO_SIZE = (384, 216)
VIDEO_SECONDS = 4


def app(name):
    for entry in promo.APPS:
        if entry[0] == name:
            return entry
    raise KeyError(name)


def thumbnail(name):
    """A square card with the app's motif and a "More apps" ribbon."""
    _, shown, main, dark, kind = app(name)
    body = (promo.tile(256, 256, main, dark, '<g transform="translate(43 18) scale(0.85)">%s</g>' % promo.motif(kind, dark)) +
            '<rect x="14" y="184" width="228" height="52" rx="26" fill="#ffffff" stroke="%s" stroke-width="5"/>' % dark +
            promo.words(128, 222, 34, "More apps!", "#e8590c"))
    return promo.svg(256, 256, body)


def panel():
    return promo.svg(300, 120, promo.tile(300, 120, "#fff9db", "#f59f00", ""))


def catalogue():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- More-apps thumbnails: made-up apps of the same maker; priority is each one's share of",
             "     the rotation, scale the edge as a fraction of the screen height. -->",
             "<LOAD>"]
    for name, priority in THUMBS:
        stem = name.lower()
        lines.append('  <Img priority="%d" scale="0.2" Align="bottomright" Imagelink="moreapps/thumb_%s.png" '
                     'ImageClicklink="moreapps/index.html#%s"/>' % (priority, stem, stem))
    lines.append("  <Icon>")
    for name, _ in THUMBS:
        stem = name.lower()
        lines.append('    <Bottom Imagelink="moreapps/thumb_%s.png" ImageClicklink="%s"/>'
                     % (stem, (STORE % stem).replace("&", "&amp;")))
    lines.append("  </Icon>")
    lines.append("</LOAD>")
    return "\n".join(lines) + "\n"


def page():
    """The more-apps page: a card per app with its store link, and a way back."""
    cards = []
    for name, _ in THUMBS:
        stem = name.lower()
        _, shown, main, dark, _ = app(name)
        cards.append('<a class="card" id="%s" style="background:%s;border-color:%s" href="%s">'
                     '<img src="thumb_%s.png" alt=""><span>%s</span><b>Get it in the store</b></a>'
                     % (stem, main, dark, (STORE % stem) + (CAMPAIGN % stem), stem, shown))
    return """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>More apps</title>
<style>
body { margin: 0; font-family: "Comic Neue", "Comic Sans MS", sans-serif; background: #8fd3fe; color: #1d3557; text-align: center; }
h1 { font-size: 2.6em; margin: 0.5em 0 0.2em; }
p { font-size: 1.3em; margin: 0 0 1em; }
.cards { display: flex; flex-wrap: wrap; justify-content: center; gap: 1.5em; padding: 0 1em 1.5em; }
.card { display: block; width: 15em; padding: 1em; border: 0.4em solid; border-radius: 1.5em; text-decoration: none; color: #1d3557; }
.card img { width: 9em; height: 9em; }
.card span { display: block; font-size: 1.6em; font-weight: bold; margin: 0.3em 0; }
.card b { display: inline-block; background: #40c057; color: #fff; border-radius: 1em; padding: 0.4em 1em; }
.back { display: inline-block; margin: 0.5em 0 1.5em; font-size: 1.5em; font-weight: bold; color: #fff;
        background: #f76707; border-radius: 1.2em; padding: 0.5em 1.4em; text-decoration: none; }
</style></head>
<body>
<h1>More apps for little ones</h1>
<p>Songs, counting and bedtime stories from the makers of Nursery Rhymes.</p>
<div class="cards">
%s
</div>
<a class="back" href="back">&larr; Back to the rhymes</a>
</body></html>
""" % "\n".join(cards)


def video_list():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Promotion videos: the name shown, the video, the store page. -->",
             "<LOAD>"]
    for name in VIDEOS:
        stem = name.lower()
        lines.append('  <Link AppName="%s" VideoLink="VideoMoreapps/videos/%s.webm" AppLink="%s"/>'
                     % (app(name)[1], stem, (STORE % stem).replace("&", "&amp;")))
    lines.append("</LOAD>")
    return "\n".join(lines) + "\n"


def make_video(name, out):
    """A few seconds from stills: the app's picture slowly zooming while its icon hops across."""
    stem = name.lower()
    w, h = VIDEO_SIZE
    still = os.path.join(PROMO_ART, stem + "_phone.png")
    icon = os.path.join(PROMO_ART, stem + "_icon.png")
    frames = VIDEO_SECONDS * 24
    graph = ("[0:v]scale=%d:%d,zoompan=z='1+0.12*on/%d':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=%d:s=%dx%d:fps=24[bg];"
             "[1:v]scale=72:72[ic];"
             "[bg][ic]overlay=x='-72+(W+72)*t/%d':y='H-96-abs(sin(t*5))*60':shortest=1,format=yuv420p[v]"
             % (w * 2, h * 2, frames, frames, w, h, VIDEO_SECONDS))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", "24", "-t", str(VIDEO_SECONDS),
                    "-i", still, "-loop", "1", "-framerate", "24", "-t", str(VIDEO_SECONDS), "-i", icon,
                    "-filter_complex", graph, "-map", "[v]", "-t", str(VIDEO_SECONDS), "-an",
                    "-c:v", "libvpx", "-b:v", "280k", "-crf", "12", "-g", "48", "-auto-alt-ref", "0",
                    "-metadata", "title=" + app(name)[1], out], check=True)


def write(rel, text):
    for base in (SERVED, PACKAGED):
        path = os.path.join(base, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def copy_both(src, rel):
    for base in (SERVED, PACKAGED):
        path = os.path.join(base, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(src, path)


def main():
    for tool in ("rsvg-convert", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit("make_moreapps: %s is missing (bash tools/make_content.sh installs it)" % tool)
    write("versionInfo/Lumbly_Android.txt", VERSION)
    write("xmlForThumbs/Lumbly_Android.xml", catalogue())
    write("moreapps/index.html", page())
    write("VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml", video_list())
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>'
                    % (os.path.join(REPO, "assets", "Fonts"), tmp))
        env = dict(os.environ, FONTCONFIG_FILE=conf)

        def raster(text, out):
            src = os.path.join(tmp, "art.svg")
            with open(src, "w") as f:
                f.write(text)
            subprocess.run(["rsvg-convert", src, "-o", out], check=True, env=env)
            promo.recode(out)

        for name, _ in THUMBS:
            png = os.path.join(tmp, "thumb.png")
            raster(thumbnail(name), png)
            copy_both(png, "moreapps/thumb_%s.png" % name.lower())
        os.makedirs(os.path.join(PACKAGED, "buttons"), exist_ok=True)
        raster(panel(), os.path.join(PACKAGED, "panel_moreApps.png"))
        for picture, name in BUTTONS:
            shutil.copyfile(os.path.join(PROMO_ART, name.lower() + "_icon.png"),
                            os.path.join(PACKAGED, "buttons", picture + ".png"))
        for name in VIDEOS:
            out = os.path.join(tmp, "video.webm")
            make_video(name, out)
            copy_both(out, "VideoMoreapps/videos/%s.webm" % name.lower())


if __name__ == "__main__":
    main()
