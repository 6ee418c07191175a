"""Shared pieces of the scene files: sprites, UI rectangles, texts, buttons, the camera and
canvas, character records, the rhyme scene layout and the file writer.

A scene is a dict {"name", "comment", "objects"}; make_scenes.py writes each to
assets/scenes/<name>.json.
"""
from dataclasses import dataclass, field
import json
import os

FONT = "Fonts/Chalkboard"
INK = "#1d3557"
SHELL = "Sprites/Shell/"
RHYMES = "Sprites/Rhymes/"
GENERATED = "tools/scenes/make_scenes.py — do not edit; change the generator and run it"

# The design area the world camera always shows whole (world units) and the canvas it is
# laid out for (canvas units).
DESIGN_SIZE = (19.2, 10.8)
REFERENCE = (1920, 1080)


# ---- components -------------------------------------------------------------------------

def sprite(path, order=0, color=None):
    c = {"type": "SpriteRenderer", "sprite": path, "sortingOrder": order}
    if color:
        c["color"] = color
    return c


def box(size, offset=None, trigger=False):
    c = {"type": "BoxCollider2D", "size": list(size)}
    if offset:
        c["offset"] = list(offset)
    if trigger:
        c["isTrigger"] = True
    return c


def circle(radius, offset=None, trigger=False):
    c = {"type": "CircleCollider2D", "radius": radius}
    if offset:
        c["offset"] = list(offset)
    if trigger:
        c["isTrigger"] = True
    return c


def animator(controller):
    return {"type": "Animator", "controller": controller}


def audio(clip=None, volume=None, loop=False, play_on_awake=None):
    c = {"type": "AudioSource"}
    if clip:
        c["clip"] = clip
    if volume is not None:
        c["volume"] = volume
    if loop:
        c["loop"] = True
    if play_on_awake is not None:
        c["playOnAwake"] = play_on_awake
    return c


def component(type_name, **fields):
    """Any component by its scene-file type name and fields."""
    c = {"type": type_name}
    c.update(fields)
    return c


def story_cues(cues, reset=()):
    """A StoryCue: cues are (line, target, parameter, kind, value) with kind trigger|bool|int."""
    def one(c):
        line, target, parameter, kind, *value = c
        d = {"line": line, "target": target, "parameter": parameter, "kind": kind}
        if value:
            d["value"] = value[0]
        return d
    return {"type": "StoryCue", "cues": [one(c) for c in cues], "reset": [one((-1,) + tuple(r)) for r in reset]}


def rect(anchor, size, pos=(0, 0), pivot=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot or anchor), "sizeDelta": list(size), "anchoredPosition": list(pos)}


def stretch(inset=0):
    c = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}
    if inset:
        c["sizeDelta"] = [-2 * inset, -2 * inset]
    return c


def stretch_inset(x, y):
    """Fills the parent less x canvas units each side and y above and below."""
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-2 * x, -2 * y]}


def text(value, size, color=INK, align="MiddleCenter", **extra):
    t = {"type": "Text", "text": value, "font": FONT, "fontSize": size, "color": color, "alignment": align}
    t.update(extra)
    return t


# ---- records ----------------------------------------------------------------------------

@dataclass
class Character:
    """One scene object: a sprite at a place, with any components and child records.

    sprite is a path under the assets folder ("Sprites/Rhymes/jaj_jack.png"); collider is a
    component dict (box(...), circle(...)); components are written after the sprite, the
    collider and in the order given; children are Character records or plain object dicts.
    """
    name: str
    sprite: str = None
    position: tuple = (0, 0, 0)
    scale: object = None  # a number or (x, y[, z])
    order: int = 0
    tag: str = None
    collider: dict = None
    components: list = field(default_factory=list)
    children: list = field(default_factory=list)
    active: bool = True
    id: str = None
    color: object = None
    rotation: float = None  # degrees about z

    def obj(self):
        o = {"name": self.name}
        if self.id:
            o["id"] = self.id
        if self.tag:
            o["tag"] = self.tag
        if not self.active:
            o["active"] = False
        pos = list(self.position)
        if len(pos) == 2:
            pos.append(0)
        o["position"] = pos
        if self.rotation is not None:
            o["rotation"] = [0, 0, self.rotation]
        if self.scale is not None:
            o["scale"] = self.scale if isinstance(self.scale, (int, float)) else list(self.scale)
        comps = []
        if self.sprite:
            comps.append(sprite(self.sprite, self.order, self.color))
        if self.collider:
            comps.append(self.collider)
        comps += self.components
        if comps:
            o["components"] = comps
        if self.children:
            o["children"] = [as_object(c) for c in self.children]
        return o


def as_object(thing):
    return thing.obj() if isinstance(thing, Character) else thing


def touch_effects(burst, burst_fade, swirl, swirl_fade, trail, trail_end, gravity=0.5):
    """The effects factory (SpecialEffectsScript) and the touch effects (GameScript, on an unused
    camera of its own so it never suspends a panning main camera), with effect templates in a
    rhyme's palette: burst colours (start, middle rgba, end rgba), the vortex's, the trail's."""
    spark = "Sprites/Playground/spark.png"
    return [
        Character("Effects", components=[component("SpecialEffectsScript", explosionEffect="Effect Templates/Explosion",
                                                   vortexEffect="Effect Templates/Vortex",
                                                   trailsPrefab="Effect Templates/Trail")]),
        Character("Game", components=[component("Camera", enabled=False), component("GameScript")]),
        {"name": "Effect Templates", "children": [
            {"name": "Explosion", "active": False, "components": [component(
                "ParticleSystem", duration=1.0, looping=False, startLifetime=0.8, startSpeed=3.5, startSize=0.35,
                startColor=burst, gravityModifier=gravity, emissionRate=0, bursts=[{"time": 0, "count": 30}],
                shapeAngle=360, shapeRadius=0.1, sprite=spark, sortingOrder=20,
                colorOverLifetime=[[0, 1, 1, 1, 1], [0.6] + list(burst_fade[0]), [1] + list(burst_fade[1])],
                sizeOverLifetime=[[0, 1], [1, 0.3]])]},
            {"name": "Vortex", "active": False, "components": [component(
                "ParticleSystem", duration=2, looping=True, startLifetime=0.8, startSpeed=1.2, startSize=0.3,
                startColor=swirl, emissionRate=60, shapeAngle=360, shapeRadius=0.6, sprite=spark,
                sortingOrder=20, colorOverLifetime=[[0, 1, 1, 1, 1], [1] + list(swirl_fade)])]},
            {"name": "Trail", "active": False, "components": [component(
                "TrailRenderer", time=0.5, startWidth=0.35, endWidth=0.02, startColor=trail,
                endColor=list(trail_end), sortingOrder=15)]}]},
    ]


# ---- shell pieces -----------------------------------------------------------------------

def button(name, image, anchor, size, pos, target, component_name, op, arg=None, label=None, active=True,
           ink="#ffffff", caption=None):
    """A picture button; label sits on it, caption under it."""
    binding = {"target": target, "component": component_name, "op": op}
    if arg is not None:
        binding["arg"] = arg
    o = {"name": name, "components": [rect(anchor, size, pos), {"type": "Image", "sprite": SHELL + image},
                                       {"type": "Button", "onClick": [binding]}]}
    if not active:
        o["active"] = False
    children = []
    if label is not None:
        children.append({"name": "Label", "components": [stretch(), text(label, int(size[1] * 0.55), ink)]})
    if caption is not None:
        children.append({"name": "Caption", "components": [rect((0.5, 0), (size[0] + 160, 60), (0, -8), (0.5, 1)),
                                                           text(caption, 44, INK)]})
    if children:
        o["children"] = children
    return o


def camera(x=0.0, pan=None, color="#8fd3fe"):
    """The main camera; it widens or heightens its view so the design area always shows whole."""
    comps = [{"type": "Camera", "orthographicSize": DESIGN_SIZE[1] / 2, "backgroundColor": color},
             {"type": "CameraFit", "width": DESIGN_SIZE[0], "height": DESIGN_SIZE[1]}]
    if pan:
        comps.append({"type": "cameraScript", "speed": 10, "leftObj": "#left", "rightobj": "#right"})
    return {"name": "Main Camera", "tag": "MainCamera", "position": [x, 0, -10], "components": comps}


def canvas(children):
    """The UI canvas: the 1920x1080 layout scaled to fit the screen whole (Expand); on other
    shapes the canvas grows on the longer side, so corner-anchored elements go to the corners."""
    return {"name": "Canvas", "components": [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": list(REFERENCE),
         "screenMatchMode": "Expand"}], "children": [as_object(c) for c in children]}


def design_frame(children, name="Frame"):
    """A centred 1920x1080 canvas rectangle: with the camera's fit it lies exactly over the
    world's design area, so what is laid out in it stays put against the background."""
    return {"name": name, "components": [rect((0.5, 0.5), REFERENCE)], "children": [as_object(c) for c in children]}


FILL = SHELL + "fill.png"  # 1 x 1 unit of white


def backdrop(name, image, size, top, bottom, order=-10, z=5, sides=None):
    """The scene's background picture with more background on both sides and its top and
    bottom colours beyond it, so a window of any shape shows background around the design area.

    Without sides the picture is mirrored on both sides. sides=(left, right) are pictures of the
    same size with nothing in them that the picture has once (no sun, no house), whose inner
    edges meet the picture's edges and whose outer edges meet each other: each side then goes
    on with the other, unmirrored, so even a 64:9 window sees no feature twice. They start
    inactive: BackdropPieces shows them only on windows that see beyond the picture."""
    w, h = size
    far = 40.0  # units of fill above and below
    seam = 0.02  # the pieces overlap a little, so rounding never opens a gap between them
    components = []
    if sides:
        left, right = sides
        step = w - seam
        # Under the picture, so where they overlap it the picture's own edge shows.
        pieces = (("Left", -1, left), ("Right", 1, right), ("FarLeft", -2, right), ("FarRight", 2, left))
        objs = [{"name": n, "active": False, "position": [round(k * step, 2), 0, 0],
                 "components": [sprite(pic, order - 1)]} for n, k, pic in pieces]
        components = [{"type": "BackdropPieces", "pieces": [n for n, _, _ in pieces]}]
        width = 5 * w
    else:
        objs = [
            {"name": "Left", "position": [-(w - seam), 0, 0], "components": [dict(sprite(image, order), flipX=True)]},
            {"name": "Right", "position": [w - seam, 0, 0], "components": [dict(sprite(image, order), flipX=True)]},
        ]
        width = 3 * w
    objs += [
        Character("Above", FILL, (0, round(h / 2 + far / 2 - seam, 2), 0), (width, far), order - 1, color=top).obj(),
        Character("Below", FILL, (0, round(-h / 2 - far / 2 + seam, 2), 0), (width, far), order - 1,
                  color=bottom).obj(),
    ]
    return Character(name, image, (0, 0, z), order=order, components=components, children=objs).obj()


def loading_text():
    return {"name": "LoadingText", "active": False, "components": [
        stretch(), {"type": "Image", "color": [0.11, 0.21, 0.34, 0.55]}],
        "children": [{"name": "Words", "components": [stretch(), text("Loading...", 110, "#ffffff")]}]}


def background_music():
    return {"name": "BackgroundMusic", "components": [
        {"type": "AudioSource", "loop": True, "volume": 0.4},
        {"type": "backgroundMusic", "audioList": ["Audio/Music/Home.ogg", "Audio/Music/Menu.ogg",
                                                  "Audio/Music/Credits.ogg"]}]}


def game_manager(extra=None):
    gm = {"type": "GameManager", "loadingtxt": "Canvas/LoadingText"}
    gm.update(extra or {})
    return {"name": "GameManager", "components": [gm]}


BACK_SIZE = 150
BACK_MARGIN = 30


def back_button(target="GameManager", component_name="GameManager", op="onBackButtonClicked", name="BackButton"):
    half = BACK_SIZE // 2
    return button(name, "back.png", (0, 1), (BACK_SIZE, BACK_SIZE), (BACK_MARGIN + half, -BACK_MARGIN - half),
                  target, component_name, op)


def dim_panel(name, children, active=False, card=(1100, 700)):
    return {"name": name, "active": active, "components": [stretch(), {"type": "Image", "color": [0.05, 0.1, 0.2, 0.55]}],
            "children": [{"name": "Card", "components": [rect((0.5, 0.5), card), {"type": "Image", "sprite": SHELL + "panel.png"}],
                          "children": children}]}


def stars(places):
    objs = []
    for i, (x, y, size) in enumerate(places):
        objs.append(Character("Star %d" % (i + 1), SHELL + "twinkle.png", (x, y, 2), size, 0, components=[
            animator("Animations/Shell/star.controller.json"),
            component("Star_Blink", StarAnim="Blink" if i % 2 == 0 else "Scale", speed=0.7 + 0.15 * (i % 4))]).obj())
    return objs


# ---- rhyme scenes -----------------------------------------------------------------------

LYRICS_BOX = (1640, 210)


# Each background's top and bottom colours, for the fill beyond it.
BACKDROP_EDGES = {
    "home_bg.png": ("#8fd3fe", "#70ad3f"), "menu_bg.png": ("#8fd3fe", "#5aa739"),
    "credits_bg.png": ("#1b237e", "#283492"), "bbs_bg.png": ("#8fd3fe", "#75b246"),
    "hd_bg.png": ("#8fd3fe", "#fee082"), "ibs_bg.png": ("#8fd3fe", "#5aa739"),
    "ir_bg.png": ("#293593", "#1a5d20"), "jaj_bg.png": ("#8fd3fe", "#5aa739"),
}


def rhyme_scene(name, stem, title, background, characters, wide=False, extra=(), ui=(), sides=None):
    """A rhyme: the camera (panning when wide), the background, the characters, the song with
    its lyrics box (the title shows before the first line and in the breaks) and the back button.

    characters are Character records (or object dicts); extra are more objects after the song;
    ui are more canvas elements; sides are the background's side pictures (see backdrop).
    """
    objs = [camera(-9.6 if wide else 0, pan=wide)]
    if wide:
        objs += [{"name": "Left Edge", "id": "left", "position": [-19.2, 0, 0]},
                 {"name": "Right Edge", "id": "right", "position": [19.2, 0, 0]}]
    top, bottom = BACKDROP_EDGES[background]
    objs[0]["components"][0]["backgroundColor"] = top
    objs.append(backdrop("Background", RHYMES + background, (38.4 if wide else 19.2, 10.8), top, bottom,
                         sides=sides and tuple(RHYMES + p for p in sides)))
    objs += [as_object(c) for c in characters]
    objs.append(game_manager())
    objs.append({"name": "Song", "components": [
        audio("Audio/Songs/%s.ogg" % stem),
        {"type": "SongChoice", "instrumentalClip": "Audio/Songs/Instrumental/%s.ogg" % stem},
        {"type": "readTextFile", "fileName": "Lyrics/%s.txt" % stem,
         "lyricsText_NewText": "Canvas/LyricsBox/LyricsText", "restText": title}]})
    objs += [as_object(c) for c in extra]
    objs.append(canvas([
        {"name": "LyricsBox", "components": [rect((0.5, 0), LYRICS_BOX, (0, 30), (0.5, 0)),
                                             {"type": "Image", "sprite": SHELL + "panel.png"}],
         "children": [{"name": "LyricsText", "components": [
             stretch_inset(70, 34), text(title, 80, INK, "MiddleCenter", bestFit=True, minFontSize=44,
                                         balancedWrap=True)]}]},
    ] + list(ui) + [back_button(), loading_text()]))
    return {"name": name, "comment": "The %s rhyme: its song with the lyrics in time." % stem, "objects": objs}


# ---- writing ----------------------------------------------------------------------------

def _scalar(v):
    return v is None or isinstance(v, (bool, int, float, str))


def _inline(v):
    """Short vectors and lists of them go on one line."""
    if not isinstance(v, list):
        return False
    if all(_scalar(x) for x in v):
        return True
    return all(isinstance(x, list) and all(_scalar(y) for y in x) for x in v)


def dumps(value, indent=0):
    """JSON with one space of indent per level and vectors on one line."""
    pad = " " * indent
    inner = " " * (indent + 1)
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = ["%s%s: %s" % (inner, json.dumps(k, ensure_ascii=False), dumps(v, indent + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if not value:
            return "[]"
        if _inline(value):
            one = json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
            if len(one) <= 100 or all(_scalar(x) and not isinstance(x, str) for x in value):
                return one
        return "[\n" + ",\n".join(inner + dumps(v, indent + 1) for v in value) + "\n" + pad + "]"
    return json.dumps(value, ensure_ascii=False)


def write_json(path, doc):
    with open(path, "w", encoding="utf-8") as f:
        f.write(dumps(doc))
        f.write("\n")


def write_scene(out_dir, scene):
    doc = {"generated": GENERATED, "comment": scene["comment"], "objects": scene["objects"]}
    write_json(os.path.join(out_dir, scene["name"] + ".json"), doc)
