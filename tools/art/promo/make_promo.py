#!/usr/bin/env python3
"""The house-promotion art and the demo catalogue: six made-up apps of the same maker, each with
an icon, a banner and interstitial pictures for the phone (16:9) and tablet (4:3) layouts, this
app's own corner background, and the designer's default pictures.

Writes the SVGs next to this script, rasterises them with rsvg-convert (the app's font through
a private fontconfig file) into server/content/promo/ (served) and assets/Promo/ (the packaged
copy shown offline), and writes catalogue.xml into both.

    python3 tools/art/promo/make_promo.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))

SERVED = os.path.join(REPO, "server", "content", "promo")
PACKAGED = os.path.join(REPO, "assets", "Promo")
FONT = "Comic Neue"
INK = "#1d3557"
OWN = "NurseryRhymes"

# unique name, shown name, main colour, dark colour, motif
APPS = [
    ("CountingDucks", "Counting Ducks", "#ffd43b", "#e67700", "duck"),
    ("BedtimeMoon", "Bedtime Moon", "#5c7cfa", "#364fc7", "moon"),
    ("FarmFriends", "Farm Friends", "#8ce99a", "#2b8a3e", "cow"),
    ("AlphabetTrain", "Alphabet Train", "#ff8787", "#c92a2a", "train"),
    ("ShapeGarden", "Shape Garden", "#da77f2", "#862e9c", "flower"),
    ("LittleDrums", "Little Drums", "#ffa94d", "#d9480f", "drum"),
]


def recode(png):
    """Stores a rasterised picture the way the app decodes it fastest (same pixels)."""
    subprocess.run([sys.executable, os.path.join(REPO, "tools", "png_recode.py"), png], check=True,
                   stdout=subprocess.DEVNULL)


def motif(kind, dark):
    """A motif in a 200x200 box."""
    if kind == "duck":
        return ('<ellipse cx="100" cy="128" rx="62" ry="42" fill="#fff3bf" stroke="%s" stroke-width="7"/>'
                '<circle cx="132" cy="76" r="32" fill="#fff3bf" stroke="%s" stroke-width="7"/>'
                '<path d="M160 78 L190 86 L160 96 Z" fill="#ff922b" stroke="%s" stroke-width="5" stroke-linejoin="round"/>'
                '<circle cx="138" cy="70" r="6" fill="%s"/>'
                '<path d="M62 120 Q 92 104 118 128" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round"/>'
                % (dark, dark, dark, INK, dark))
    if kind == "moon":
        return ('<path d="M120 30 A 72 72 0 1 0 170 150 A 58 58 0 1 1 120 30 Z" fill="#fff3bf" stroke="#fab005" stroke-width="7"/>'
                '<circle cx="104" cy="104" r="6" fill="%s"/><path d="M92 130 Q 104 140 118 130" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>'
                '<path d="M160 44 l6 14 l15 2 l-11 10 l3 15 l-13 -7 l-13 7 l3 -15 l-11 -10 l15 -2 z" fill="#ffe066"/>'
                % (INK, INK))
    if kind == "cow":
        return ('<ellipse cx="100" cy="108" rx="66" ry="58" fill="#ffffff" stroke="%s" stroke-width="7"/>'
                '<ellipse cx="70" cy="86" rx="18" ry="14" fill="%s"/><ellipse cx="136" cy="120" rx="14" ry="10" fill="%s"/>'
                '<ellipse cx="100" cy="142" rx="38" ry="22" fill="#ffc9c9" stroke="%s" stroke-width="5"/>'
                '<circle cx="88" cy="142" r="5" fill="%s"/><circle cx="112" cy="142" r="5" fill="%s"/>'
                '<circle cx="80" cy="100" r="6" fill="%s"/><circle cx="120" cy="100" r="6" fill="%s"/>'
                '<path d="M40 60 L22 40 M160 60 L178 40" stroke="%s" stroke-width="10" stroke-linecap="round"/>'
                % (dark, INK, INK, dark, INK, INK, INK, INK, dark))
    if kind == "train":
        # The wagon and the cab side by side, so the letters stay clear of the cab.
        return ('<rect x="18" y="70" width="108" height="78" rx="14" fill="#ffffff" stroke="%s" stroke-width="7"/>'
                '<rect x="132" y="44" width="50" height="104" rx="12" fill="#ffe3e3" stroke="%s" stroke-width="7"/>'
                '<circle cx="52" cy="158" r="20" fill="%s"/><circle cx="150" cy="158" r="20" fill="%s"/>'
                '<text x="72" y="124" font-family="%s" font-weight="bold" font-size="42" text-anchor="middle" fill="%s">ABC</text>'
                % (dark, dark, INK, INK, FONT, dark))
    if kind == "flower":
        petals = "".join('<circle cx="%d" cy="%d" r="26" fill="%s"/>' % (100 + dx, 92 + dy, c) for (dx, dy), c in zip(
            [(0, -40), (38, -12), (24, 32), (-24, 32), (-38, -12)], ["#ffffff", "#fff3bf", "#ffffff", "#fff3bf", "#ffffff"]))
        return ('<path d="M100 120 L100 190" stroke="#2b8a3e" stroke-width="10"/>' + petals +
                '<circle cx="100" cy="92" r="22" fill="#ffd43b" stroke="%s" stroke-width="6"/>'
                '<rect x="140" y="150" width="36" height="36" fill="#74c0fc" stroke="%s" stroke-width="5"/>'
                '<path d="M24 186 L44 150 L64 186 Z" fill="#ffa8a8" stroke="%s" stroke-width="5" stroke-linejoin="round"/>'
                % (dark, INK, INK))
    return ('<ellipse cx="100" cy="76" rx="70" ry="24" fill="#fff4e6" stroke="%s" stroke-width="7"/>'
            '<path d="M30 76 L30 142 A 70 24 0 0 0 170 142 L170 76" fill="#ffffff" stroke="%s" stroke-width="7"/>'
            '<path d="M30 96 L64 150 L100 100 L136 150 L170 96" fill="none" stroke="%s" stroke-width="6" stroke-linejoin="round"/>'
            '<path d="M60 20 L92 66 M140 20 L108 66" stroke="#8d5524" stroke-width="9" stroke-linecap="round"/>'
            % (dark, dark, dark))


def svg(w, h, body):
    return '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n' % (w, h, w, h, body)


def tile(w, h, main, dark, inner):
    """A rounded card in the app's style: darker rim below, white edge."""
    return ('<rect x="4" y="10" width="%d" height="%d" rx="%d" fill="%s"/>' % (w - 8, h - 14, min(w, h) // 5, dark) +
            '<rect x="4" y="4" width="%d" height="%d" rx="%d" fill="%s" stroke="#ffffff" stroke-width="6"/>'
            % (w - 8, h - 14, min(w, h) // 5, main) + inner)


def words(x, y, size, value, color="#ffffff", anchor="middle"):
    return ('<text x="%d" y="%d" font-family="%s" font-weight="bold" font-size="%d" text-anchor="%s" fill="%s" '
            'stroke="%s" stroke-width="%d" paint-order="stroke">%s</text>' % (x, y, FONT, size, anchor, color, INK,
                                                                             max(2, size // 9), value))


def icon(main, dark, kind):
    return svg(200, 200, tile(200, 200, main, dark, motif(kind, dark)))


def banner(main, dark, kind, title):
    return svg(1000, 150, tile(1000, 150, main, dark,
                               '<g transform="translate(24 8) scale(0.66)">%s</g>' % motif(kind, dark) +
                               words(560, 70, 64, title) + words(560, 122, 38, "Tap to see it in the store", INK, "middle")
                               .replace('fill="%s" stroke="%s"' % (INK, INK), 'fill="%s" stroke="#ffffff"' % INK)))


def interstitial(w, h, main, dark, kind, title):
    s = h / 200.0 * 0.62
    body = ('<rect width="%d" height="%d" fill="%s"/>' % (w, h, main) +
            '<circle cx="%d" cy="%d" r="%d" fill="#ffffff" opacity="0.25"/>' % (w * 0.8, h * 0.2, h * 0.35) +
            '<circle cx="%d" cy="%d" r="%d" fill="#ffffff" opacity="0.2"/>' % (w * 0.1, h * 0.9, h * 0.3) +
            '<g transform="translate(%d %d) scale(%.3f)">%s</g>' % (w / 2 - 100 * s, h * 0.08, s, motif(kind, dark)) +
            words(w // 2, int(h * 0.80), int(h * 0.11), title) +
            '<rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="#40c057" stroke="#ffffff" stroke-width="6"/>'
            % (w / 2 - h * 0.3, h * 0.84, h * 0.6, h * 0.12, h * 0.06) +
            words(w // 2, int(h * 0.93), int(h * 0.075), "Get it free"))
    return svg(w, h, body)


def own_background():
    """The corner's card behind the icon and its line of text."""
    return svg(260, 300, tile(260, 300, "#fff9db", "#f59f00", ""))


def default_pictures():
    sky, sky_dark = "#8fd3fe", "#1c7ed6"
    star = ('<path d="M100 26 l20 44 l48 5 l-36 32 l10 47 l-42 -24 l-42 24 l10 -47 l-36 -32 l48 -5 z" '
            'fill="#ffe066" stroke="#f59f00" stroke-width="7" stroke-linejoin="round"/>')
    return {
        "default_icon": svg(200, 200, tile(200, 200, sky, sky_dark, star)),
        "default_bg": own_background(),
        "default_banner": svg(1000, 150, tile(1000, 150, sky, sky_dark,
                                              '<g transform="translate(24 8) scale(0.66)">%s</g>' % star +
                                              words(560, 96, 70, "More songs to sing!"))),
        "default_interstitial": interstitial(1024, 576, sky, sky_dark, "moon", "More Nursery Rhymes"),
        "default_interstitial_tablet": interstitial(1024, 768, sky, sky_dark, "moon", "More Nursery Rhymes"),
    }


def catalogue():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Demo promotion catalogue: six made-up apps of the same maker. Store addresses are placeholders. -->",
             "<Catalogue>"]
    entries = APPS[:3] + [(OWN, "Nursery Rhymes", None, None, None)] + APPS[3:]
    lines.append("  <NumberOfApps><n>%d</n></NumberOfApps>" % len(entries))
    lines.append("  <NumberOfBGApps><n>%d</n></NumberOfBGApps>" % len(entries))
    lines.append("  <NumberOfBannerApps><n>%d</n></NumberOfBannerApps>" % len(entries))
    lines.append("  <%s>\n    <bg>own_bg.png</bg>\n    <color>29,53,87</color>\n  </%s>" % (OWN, OWN))

    def stores(name):
        return ("market://details?id=org.example.maker.%s" % name.lower(),
                "https://apps.example.com/app/%s?id=000000" % name.lower())

    for i, (name, shown, *_rest) in enumerate(entries, 1):
        android, other = stores(name)
        stem = name.lower()
        lines.append("  <app%d>\n    <icon>%s_icon.png</icon>\n    <android>%s</android>\n    <store>%s</store>\n"
                     "    <text>%s</text>\n    <name>%s</name>\n  </app%d>" % (i, stem, android, other, shown, name, i))
        lines.append("  <banner%d>\n    <image>%s_banner.png</image>\n    <android>%s</android>\n    <store>%s</store>\n"
                     "    <text>%s</text>\n    <name>%s</name>\n  </banner%d>" % (i, stem, android, other, shown, name, i))
        lines.append("  <IntstialApp%d>\n    <unused>-</unused>\n    <android>%s</android>\n    <store>%s</store>\n"
                     "    <title>%s</title>\n    <name>%s</name>\n    <phone>%s_phone.png</phone>\n"
                     "    <tablet>%s_tablet.png</tablet>\n  </IntstialApp%d>"
                     % (i, android, other, shown, name, stem, stem, i))
    lines.append("</Catalogue>")
    return "\n".join(lines) + "\n"


def main():
    art = {"own_bg": own_background()}
    for name, shown, main_c, dark, kind in APPS:
        stem = name.lower()
        art[stem + "_icon"] = icon(main_c, dark, kind)
        art[stem + "_banner"] = banner(main_c, dark, kind, shown)
        art[stem + "_phone"] = interstitial(1024, 576, main_c, dark, kind, shown)
        art[stem + "_tablet"] = interstitial(1024, 768, main_c, dark, kind, shown)
    defaults = default_pictures()
    svg_dir = os.path.join(HERE, "svg")
    os.makedirs(svg_dir, exist_ok=True)
    for d in (SERVED, PACKAGED):
        os.makedirs(d, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?><fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>'
                    % (os.path.join(REPO, "assets", "Fonts"), tmp))
        env = dict(os.environ, FONTCONFIG_FILE=conf)
        for stem, text in list(art.items()) + list(defaults.items()):
            path = os.path.join(svg_dir, stem + ".svg")
            with open(path, "w") as f:
                f.write(text)
            out = os.path.join(PACKAGED, stem + ".png")
            subprocess.run(["rsvg-convert", path, "-o", out], check=True, env=env)
            recode(out)
            if stem in art:
                shutil.copyfile(out, os.path.join(SERVED, stem + ".png"))
    cat = catalogue()
    for d in (SERVED, PACKAGED):
        with open(os.path.join(d, "catalogue.xml"), "w") as f:
            f.write(cat)


if __name__ == "__main__":
    main()
