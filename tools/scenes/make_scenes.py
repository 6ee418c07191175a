#!/usr/bin/env python3
"""Writes the shell and rhyme scene files (assets/scenes/*.json) and the build list.

The scenes are data; this script keeps their layout, object names and bindings consistent.
Run: python3 tools/scenes/make_scenes.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
OUT = os.path.join(ROOT, "assets", "scenes")
FONT = "Fonts/Chalkboard"
INK = "#1d3557"
SHELL = "Sprites/Shell/"
RHYMES = "Sprites/Rhymes/"


def sprite(path, order=0, color=None):
    c = {"type": "SpriteRenderer", "sprite": path, "sortingOrder": order}
    if color:
        c["color"] = color
    return c


def rect(anchor, size, pos=(0, 0), pivot=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot or anchor), "sizeDelta": list(size), "anchoredPosition": list(pos)}


def stretch():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}


def text(value, size, color=INK, align="MiddleCenter", **extra):
    t = {"type": "Text", "text": value, "font": FONT, "fontSize": size, "color": color, "alignment": align}
    t.update(extra)
    return t


def button(name, image, anchor, size, pos, target, component, op, arg=None, label=None, active=True, ink="#ffffff"):
    binding = {"target": target, "component": component, "op": op}
    if arg is not None:
        binding["arg"] = arg
    o = {"name": name, "components": [rect(anchor, size, pos), {"type": "Image", "sprite": SHELL + image},
                                       {"type": "Button", "onClick": [binding]}]}
    if not active:
        o["active"] = False
    if label is not None:
        o["children"] = [{"name": "Label", "components": [stretch(), text(label, int(size[1] * 0.55), ink)]}]
    return o


def camera(x=0.0, pan=None):
    comps = [{"type": "Camera", "orthographicSize": 5.4, "backgroundColor": "#8fd3fe"}]
    if pan:
        comps.append({"type": "cameraScript", "speed": 10, "leftObj": "#left", "rightobj": "#right"})
    return {"name": "Main Camera", "tag": "MainCamera", "position": [x, 0, -10], "components": comps}


def canvas(children):
    return {"name": "Canvas", "components": [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
         "matchWidthOrHeight": 0.5}], "children": children}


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


def back_button(target="GameManager", component="GameManager", op="onBackButtonClicked", name="BackButton"):
    return button(name, "back.png", (0, 1), (170, 170), (40 + 85, -40 - 85), target, component, op)


def dim_panel(name, children, active=False):
    return {"name": name, "active": active, "components": [stretch(), {"type": "Image", "color": [0.05, 0.1, 0.2, 0.55]}],
            "children": [{"name": "Card", "components": [rect((0.5, 0.5), (1100, 700)), {"type": "Image", "sprite": SHELL + "panel.png"}],
                          "children": children}]}


def gate_panel():
    keys = []
    for i, digit in enumerate([1, 2, 3, 4, 5, 6, 7, 8, 9, 0]):
        row, col = divmod(i, 5)
        keys.append(button("Key%d" % digit, "key.png", (0.5, 0.5), (150, 150),
                           (-340 + col * 170, -40 - row * 170), "Canvas/ParentalGatePanel", "ParentalGateScript",
                           "getResponse", arg=digit, label=str(digit), ink=INK))
    children = [
        {"name": "Title", "components": [rect((0.5, 1), (1000, 90), (0, -40), (0.5, 1)),
                                         text("Ask a grown-up", 60, INK)]},
        {"name": "Question", "components": [rect((0.5, 1), (1000, 110), (0, -130), (0.5, 1)),
                                            text("What is  ? + ? = ?", 76, "#e8590c")]},
        {"name": "WrongAnswer", "components": [rect((0.5, 0), (1000, 70), (0, 20), (0.5, 0)),
                                               text("", 46, "#c92a2a")]},
        button("GateBackButton", "close.png", (1, 1), (130, 130), (-20, -20), "Canvas/ParentalGatePanel",
               "ParentalGateScript", "onBackBtn"),
    ] + keys
    panel = dim_panel("ParentalGatePanel", children)
    panel["components"].append({"type": "ParentalGateScript",
                                "questiontxt": "Canvas/ParentalGatePanel/Card/Question",
                                "wronganstxt": "Canvas/ParentalGatePanel/Card/WrongAnswer"})
    # The keys and texts sit on the card: bindings name the panel that carries the gate.
    return panel


def stars(places):
    objs = []
    for i, (x, y, size) in enumerate(places):
        objs.append({"name": "Star %d" % (i + 1), "position": [x, y, 2], "scale": size, "components": [
            sprite(SHELL + "twinkle.png", 0),
            {"type": "Animator", "controller": "Animations/Shell/star.controller.json"},
            {"type": "Star_Blink", "StarAnim": "Blink" if i % 2 == 0 else "Scale", "speed": 0.7 + 0.15 * (i % 4)}]})
    return objs


PG = "TorvaPlugin.UI.Parentalgate."


def plugin_gate_template():
    """The plug-in's gate panel: an inactive template that callers copy, fill and show."""
    keys = []
    for i, ch in enumerate("1234567890"):
        row, col = divmod(i, 5)
        k = button(ch, "key.png", (0.5, 0.5), (150, 150), (-340 + col * 170, -60 - row * 170), None,
                   PG + "PGButton", "Pressed", label=ch, ink=INK)
        k["components"][2]["onClick"][0]["target"] = "Canvas/ParentalGate/Card/" + ch
        k["components"].append({"type": PG + "PGButton"})
        keys.append(k)
    card_children = [
        {"name": "Question", "components": [rect((0.5, 1), (1000, 110), (0, -50), (0.5, 1)),
                                            text("", 70, "#e8590c"), {"type": PG + "QuestionText"}]},
        {"name": "Answer", "components": [rect((0.5, 1), (600, 90), (0, -160), (0.5, 1)),
                                          text("", 64, INK), {"type": PG + "AnswerText"}]},
        button("Exit", "close.png", (1, 1), (130, 130), (-20, -20), "Canvas/ParentalGate", PG + "ParentalGate", "Exit"),
    ] + keys
    panel = dim_panel("ParentalGate", card_children)
    panel["components"].append({"type": PG + "ParentalGate", "message": None})
    return panel


def loading_screen():
    return {"name": "LoadScreen", "position": [-100, 0, 0], "components": [{"type": "Loading_Script"}],
            "children": [
                {"name": "Backdrop", "scale": [1.0, 1.0], "components": [sprite(SHELL + "credits_bg.png", 900)]},
                {"name": "Moon Star", "position": [0, 0.6, -0.1], "scale": 2.2,
                 "components": [sprite(SHELL + "twinkle.png", 901)]}]}


def home():
    ui = [
        button("PlayButton", "play.png", (0.5, 0.5), (320, 320), (0, -170), "GameManager", "GameManager",
               "onPlayButtonClicked"),
        button("InfoButton", "info.png", (1, 1), (170, 170), (-125, -125), "GameManager", "GameManager",
               "InfoButtonClicked"),
        dim_panel("ExitPanel", [
            {"name": "Question", "components": [rect((0.5, 1), (1000, 200), (0, -110), (0.5, 1)),
                                                text("Leave the rhymes?", 86, INK)]},
            button("ExitYesButton", "yes.png", (0.5, 0), (220, 220), (-200, 190), "HomeScreen", "HomeScreenScript",
                   "ExitYes"),
            button("ExitNoButton", "no.png", (0.5, 0), (220, 220), (200, 190), "HomeScreen", "HomeScreenScript",
                   "ExitNo"),
        ]),
        gate_panel(),
        plugin_gate_template(),
        loading_text(),
    ]
    return [
        camera(),
        {"name": "Background", "position": [0, 0, 5], "components": [sprite(SHELL + "home_bg.png", -10)]},
        {"name": "Title", "position": [0, 7.5, 0], "components": [
            sprite(SHELL + "title.png", 1),
            {"type": "SetRenderQueue", "m_queues": [3001]},
            {"type": "Animator", "controller": "Animations/Shell/cover.controller.json"},
            {"type": "CoverPage"}]},
        background_music(),
        {"name": "FPS", "components": [{"type": "FPSDisplay"}]},
        loading_screen(),
    ] + stars([(-8.2, 4.4, 0.5), (-3.6, 4.8, 0.35), (3.9, 4.6, 0.45), (-6.8, 1.2, 0.3), (8.6, 1.6, 0.4)]) + [
        game_manager({"parentalgate": "Canvas/ParentalGatePanel"}),
        {"name": "HomeScreen", "components": [{"type": "HomeScreenScript", "exitPanel": "Canvas/ExitPanel"}]},
        canvas(ui),
    ]


THUMBS = [("button1", "thumb_jack_and_jill.png", "Jack and Jill"),
          ("button2", "thumb_its_raining.png", "It's Raining"),
          ("button3", "thumb_humpty_dumpty.png", "Humpty Dumpty"),
          ("button4", "thumb_itsy_bitsy_spider.png", "Itsy Bitsy Spider"),
          ("button5", "thumb_baa_baa_black_sheep.png", "Baa Baa Black Sheep")]


def menu():
    objs = [camera(),
            {"name": "Background", "position": [0, 0, 5], "components": [sprite(SHELL + "menu_bg.png", -10)]},
            background_music(), game_manager(),
            {"name": "Thumbs", "components": [{"type": "ThumbScript"}]},
            {"name": "Music", "components": [{"type": "bgMusicManager"}]},
            {"name": "RhymeButtons", "components": [{"type": "RhymeButtonAnimation"}]}]
    objs += stars([(-8.9, 3.2, 0.35), (8.8, 3.4, 0.4), (-8.6, -1.2, 0.3), (8.7, -0.6, 0.35)])
    places = [(-5.2, 1.0), (0, 1.0), (5.2, 1.0), (-2.7, -2.7), (2.7, -2.7)]
    for (tag, image, title), (x, y) in zip(THUMBS, places):
        objs.append({"name": title, "tag": tag, "position": [x, y, 0], "components": [
            {"type": "BoxCollider2D", "size": [4.2, 3.2]},
            {"type": "Animator", "controller": "Animations/Shell/thumb.controller.json"}],
            "children": [{"name": "Picture", "components": [sprite(SHELL + image, 1)]}]})
    objs.append(canvas([
        {"name": "Heading", "components": [rect((0.5, 1), (1200, 130), (0, -105), (0.5, 1)),
                                           text("Pick a rhyme!", 90, INK)]},
        back_button(), loading_text()]))
    return objs


CREDITS_TEXT = """<b>Nursery Rhymes</b>
Made by the Nursery Rhymes team.

<b>The rhymes</b>: traditional words and melodies.
<b>Songs and music</b>: arranged by the team from traditional scores, played with the FluidR3 General MIDI sound font (MIT licence).
<b>Fonts</b>: Comic Neue (SIL Open Font License 1.1) and DejaVu Sans (free licence).
<b>Libraries</b>: SDL2, SDL2_image, SDL2_ttf (zlib licence), Box2D (MIT), nlohmann/json (MIT), libvorbis and libogg (BSD), libpng and zlib (their own free licences).
<b>Art and sounds</b>: drawn and made by the team."""


def credits():
    info = {"name": "InfoPanel", "components": [rect((0.5, 0.5), (1300, 800)), {"type": "Image", "sprite": SHELL + "panel.png"}],
            "children": [
                {"name": "About", "components": [rect((0.5, 1), (1100, 420), (0, -60), (0.5, 1)),
                                                 text("<b>Nursery Rhymes</b>\n\nFive rhymes to sing, tap and play.\nFor children and the grown-ups who sing along.", 56, INK)]},
                button("CreditsButton", "credits.png", (0.5, 0), (200, 200), (-180, 150), "Credits", "InfoCreditScript", "CreditsButtonClicked"),
                button("RateUsButton", "rate.png", (0.5, 0), (200, 200), (180, 150), "Credits", "InfoCreditScript", "RateUsButtonClicked"),
            ]}
    creditsPanel = {"name": "CreditsPanel", "active": False,
                    "components": [rect((0.5, 0.5), (1400, 880)), {"type": "Image", "sprite": SHELL + "panel.png"}],
                    "children": [
                        {"name": "Words", "components": [rect((0.5, 0.5), (1180, 560), (0, 90)),
                                                         text(CREDITS_TEXT, 34, INK, "UpperLeft", lineSpacing=1.1)]},
                        button("CreditsBackButton", "back.png", (0.5, 0), (140, 140), (0, 95), "Credits",
                               "InfoCreditScript", "CreditsBackButtonClicked")]}
    return [camera(),
            {"name": "Background", "position": [0, 0, 5], "components": [sprite(SHELL + "credits_bg.png", -10)]},
            background_music(), game_manager(),
            {"name": "Music", "components": [{"type": "bgMusicManager"}]},
            ] + stars([(-7.5, 4.5, 0.3), (-2.5, 4.9, 0.25), (2.0, 4.6, 0.3), (6.0, 4.9, 0.25)]) + [
            {"name": "Credits", "components": [{"type": "InfoCreditScript", "infoPanel": "Canvas/InfoPanel",
                                                "creditsPanel": "Canvas/CreditsPanel"}]},
            canvas([info, creditsPanel,
                    back_button("Credits", "InfoCreditScript", "InfoBackButtonClicked", "InfoBackButton"),
                    loading_text()])]


# Characters stand on the band above the lyrics box (world y -2.85 and up).
RHYME_SCENES = [
    # scene, song/lyrics file stem, background, wide, characters (sprite, x, y, order)
    ("JackAndJill", "JackAndJill", "jaj_bg.png", True,
     [("jaj_well.png", 8.3, 3.2, 1), ("jaj_jack.png", -12.8, -0.85, 3), ("jaj_jill.png", -10.4, -0.85, 3),
      ("jaj_pail.png", -11.6, -2.0, 4)]),
    ("ItsRainingScene", "ItsRaining", "ir_bg.png", False,
     [("ir_cloud.png", -4.5, 3.3, 2), ("ir_cloud.png", 0.5, 3.9, 2), ("ir_oldman.png", 3.6, 0.2, 3),
      ("ir_umbrella.png", -5.0, -0.75, 3)]),
    ("HumptyDumpty", "HumptyDumpty", "hd_bg.png", False,
     [("hd_wall.png", 0, -0.95, 1), ("hd_humpty.png", 0, 2.05, 3), ("hd_horse.png", -6.2, -0.85, 3),
      ("hd_soldier.png", 6.2, -0.65, 3)]),
    ("ItsyBitsySpider", "ItsyBitsySpider", "ibs_bg.png", True,
     [("ibs_sun.png", -14.0, 3.3, 2), ("ibs_cloud.png", -8.0, 3.4, 2), ("ibs_spider.png", -4.2, -1.0, 3)]),
    ("BabaBlackSheep", "BabaBlackSheep", "bbs_bg.png", False,
     [("bbs_sheep.png", -3.6, -1.15, 3), ("bbs_bag.png", 0.3, -1.75, 3), ("bbs_bag.png", 1.9, -1.8, 3),
      ("bbs_bag.png", 3.5, -1.75, 3), ("bbs_boy.png", 6.3, -1.05, 3), ("bbs_dame.png", -7.4, -0.75, 3)]),
]


def rhyme(scene, stem, bg, wide, chars):
    objs = [camera(-9.6 if wide else 0, pan=wide)]
    if wide:
        objs += [{"name": "Left Edge", "id": "left", "position": [-19.2, 0, 0]},
                 {"name": "Right Edge", "id": "right", "position": [19.2, 0, 0]}]
    objs.append({"name": "Background", "position": [0, 0, 5], "components": [sprite(RHYMES + bg, -10)]})
    for i, (image, x, y, order) in enumerate(chars):
        name = image[:-4].split("_", 1)[1].capitalize()
        objs.append({"name": "%s %d" % (name, i) if any(c[0] == image for c in chars[:i]) else name,
                     "position": [x, y, 0], "components": [sprite(RHYMES + image, order)]})
    objs.append(game_manager())
    objs.append({"name": "Song", "components": [
        {"type": "AudioSource", "clip": "Audio/Songs/%s.ogg" % stem},
        {"type": "readTextFile", "fileName": "Lyrics/%s.txt" % stem,
         "lyricsText_NewText": "Canvas/LyricsBox/LyricsText"}]})
    objs.append(canvas([
        {"name": "LyricsBox", "components": [rect((0.5, 0), (1640, 210), (0, 36), (0.5, 0)),
                                             {"type": "Image", "sprite": SHELL + "panel.png", "color": [1, 1, 1, 0.92]}],
         "children": [{"name": "LyricsText", "components": [
             rect((0.5, 0.5), (1560, 190)), text("", 84, INK, "MiddleCenter")]}]},
        back_button(), loading_text()]))
    return objs


def write(name, objects, comment):
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump({"comment": comment, "objects": objects}, f, indent=1)
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("HomeScreenScene", home(), "Home: title, play, info behind the parental gate, the exit panel on Back.")
    write("RhymeSetScene", menu(), "The rhyme menu: five thumbnails (colliders tagged button1..button5).")
    write("CreditScene", credits(), "Credits: the info panel and the credits panel.")
    names = []
    for scene, stem, bg, wide, chars in RHYME_SCENES:
        write(scene, rhyme(scene, stem, bg, wide, chars), "The %s rhyme: its song with the lyrics in time." % stem)
        names.append(scene)
    build = {"scenes": ["HomeScreenScene", "RhymeSetScene", "CreditScene"] + names + ["Playground", "Demo"]}
    with open(os.path.join(OUT, "build.json"), "w") as f:
        json.dump(build, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
