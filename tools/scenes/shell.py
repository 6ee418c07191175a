"""The shell's screens: home (with the exit panel and the parental gates), the rhyme menu and
the credits."""
import ads
from kit import (BACK_MARGIN, BACK_SIZE, BACKDROP_EDGES, INK, SHELL, backdrop, background_music, back_button, button, camera, canvas, stretch_inset,
                 design_frame, dim_panel, game_manager, loading_text, rect, sprite, stars, stretch, text)

GATE_CARD = (1100, 760)
BOTTOM_ROW = -2.85  # the menu's second row of thumbnails, clear of the promotion banner under it


def key_place(i):
    """Two rows of five keys on the gate cards, under the question."""
    row, col = divmod(i, 5)
    return (-330 + col * 165, 60 - row * 160)


def shell_backdrop(image, sides=None):
    top, bottom = BACKDROP_EDGES[image]
    return backdrop("Background", SHELL + image, (19.2, 10.8), top, bottom,
                    sides=sides and tuple(SHELL + s for s in sides))


def gate_panel():
    keys = []
    for i, digit in enumerate([1, 2, 3, 4, 5, 6, 7, 8, 9, 0]):
        keys.append(button("Key%d" % digit, "key.png", (0.5, 0.5), (140, 140),
                           key_place(i), "Canvas/ParentalGatePanel", "ParentalGateScript",
                           "getResponse", arg=digit, label=str(digit), ink=INK))
    children = [
        {"name": "Title", "components": [rect((0.5, 1), (800, 80), (0, -50), (0.5, 1)),
                                         text("Ask a grown-up", 56, INK), localized("gate_title")]},
        {"name": "Question", "components": [rect((0.5, 1), (900, 100), (0, -125), (0.5, 1)),
                                            text("What is  ? + ? = ?", 72, "#e8590c", bestFit=True, minFontSize=40)]},
        {"name": "WrongAnswer", "components": [rect((0.5, 0), (900, 70), (0, 112), (0.5, 0)),
                                               text("", 46, "#c92a2a", bestFit=True, minFontSize=28)]},
        button("GateBackButton", "close.png", (1, 1), (130, 130), (-20, -20), "Canvas/ParentalGatePanel",
               "ParentalGateScript", "onBackBtn"),
    ] + keys
    panel = dim_panel("ParentalGatePanel", children, card=GATE_CARD)
    panel["components"].append({"type": "ParentalGateScript",
                                "questiontxt": "Canvas/ParentalGatePanel/Card/Question",
                                "wronganstxt": "Canvas/ParentalGatePanel/Card/WrongAnswer"})
    # The keys and texts sit on the card: bindings name the panel that carries the gate.
    return panel


PG = "TorvaPlugin.UI.Parentalgate."
LOCALIZED = "TorvaPlugin.Localization.CSV.LocalizedText"
ROOT = "TorvaPlugin"


def localized(key):
    """Shows the plug-in table's text for key on the object's Text (its own text is the default)."""
    return {"type": LOCALIZED, "key": key}


def plugin_gate_template():
    """The plug-in's gate panel: an inactive template in the plug-in resources that callers
    copy onto a canvas, fill and show."""
    here = ROOT + "/ParentalGate"
    keys = []
    for i, ch in enumerate("1234567890"):
        k = button(ch, "key.png", (0.5, 0.5), (140, 140), key_place(i), None,
                   PG + "PGButton", "Pressed", label=ch, ink=INK)
        k["components"][2]["onClick"][0]["target"] = here + "/Card/" + ch
        k["components"].append({"type": PG + "PGButton"})
        keys.append(k)
    card_children = [
        {"name": "Title", "components": [rect((0.5, 1), (800, 70), (0, -48), (0.5, 1)),
                                         text("Ask a grown-up", 52, INK), localized("gate_title")]},
        {"name": "Question", "components": [rect((0.5, 1), (880, 80), (0, -115), (0.5, 1)),
                                            text("", 62, "#e8590c", bestFit=True, minFontSize=36),
                                            {"type": PG + "QuestionText"}]},
        {"name": "Answer", "components": [rect((0.5, 1), (600, 56), (0, -192), (0.5, 1)),
                                          text("", 52, INK), {"type": PG + "AnswerText"}]},
        button("Exit", "close.png", (1, 1), (130, 130), (-20, -20), here, PG + "ParentalGate", "Exit"),
    ] + keys
    panel = dim_panel("ParentalGate", card_children, card=GATE_CARD)
    panel["components"].append({"type": PG + "ParentalGate", "message": None})
    return panel


RU = "TorvaPlugin.UI.RateUs."
FB = "TorvaPlugin.UI.Feedback."
DIALOG_CARD = (1100, 720)
MUTED = "#98a2b3"  # the words on a button that is not enabled yet


def text_button(name, image, size, pos, target, component_name, op, label, ink, arg=None, interactable=True):
    """A pill button on a card's bottom edge with its word on it."""
    b = button(name, image, (0.5, 0), size, pos, target, component_name, op, arg=arg)
    if not interactable:
        b["components"][2]["interactable"] = False
    b["children"] = [{"name": "Label", "components": [stretch_inset(24, 10), text(label, 54, ink, bestFit=True,
                                                                                 minFontSize=30, raycastTarget=False)]}]
    return b


def rate_us_dialog_template():
    """Rate now or later: the box pops in; the two buttons' words come first among its texts."""
    here = ROOT + "/RateUsDialog"
    card_children = [
        text_button("RateNowButton", "pill_green.png", (360, 140), (-200, 56), here, RU + "RateUsDialog", "RateNow",
                    "Ok", "#ffffff"),
        text_button("LaterButton", "pill.png", (360, 140), (200, 56), here, RU + "RateUsDialog", "Later", "Later", INK),
        {"name": "Picture", "components": [rect((0.5, 1), (300, 225), (0, -40), (0.5, 1)),
                                           {"type": "Image", "sprite": SHELL + "rate_star.png", "preserveAspect": True}]},
        {"name": "Title", "components": [rect((0.5, 1), (900, 90), (0, -270), (0.5, 1)),
                                         text("Enjoying the rhymes?", 64, INK, bestFit=True, minFontSize=40),
                                         localized("rate_title")]},
        {"name": "Message", "components": [rect((0.5, 1), (860, 120), (0, -362), (0.5, 1)),
                                           text("A rating on the store helps us make more rhymes.", 42, "#457b9d",
                                                bestFit=True, minFontSize=28, balancedWrap=True),
                                           localized("rate_message")]},
    ]
    panel = dim_panel("RateUsDialog", card_children, card=DIALOG_CARD)
    panel["components"].append({"type": RU + "RateUsDialog", "rateUsDialog": here + "/Card"})
    return panel


def rate_us_star_template():
    """The star rating: five stars, feedback and submit (enabled by the first star); the dimmed
    background and the close button leave without a report."""
    here = ROOT + "/RateUsStar"
    stars = []
    for i in range(5):
        star = button("Star%d" % (i + 1), "star_hollow.png", (0.5, 0.5), (160, 160), (-360 + 180 * i, 20), here,
                      FB + "RateUs", "Star", arg=i)
        star["components"][1]["preserveAspect"] = True
        stars.append(star)
    card_children = [
        {"name": "Title", "components": [rect((0.5, 1), (880, 90), (0, -56), (0.5, 1)),
                                         text("Enjoying?", 62, INK, bestFit=True, minFontSize=38)]},
        {"name": "TapText", "components": [rect((0.5, 1), (880, 70), (0, -150), (0.5, 1)),
                                           text("Tap a star to rate it on the store.", 42, "#457b9d", bestFit=True,
                                                minFontSize=28)]},
    ] + stars + [
        text_button("FeedbackButton", "pill.png", (400, 140), (-220, 56), here, FB + "RateUs", "Feedback", "FEEDBACK",
                    MUTED, interactable=False),
        text_button("SubmitButton", "pill.png", (400, 140), (220, 56), here, FB + "RateUs", "Submit", "OK", MUTED,
                    interactable=False),
        button("CloseButton", "close.png", (1, 1), (130, 130), (-20, -20), here, FB + "RateUs", "Background"),
    ]
    panel = dim_panel("RateUsStar", card_children, card=DIALOG_CARD)
    panel["components"] += [
        {"type": "Button", "onClick": [{"target": here, "component": FB + "RateUs", "op": "Background"}]},
        {"type": FB + "RateUs", "stars": [here + "/Card/Star%d" % (i + 1) for i in range(5)],
         "hollowStar": SHELL + "star_hollow.png", "ratedStar": SHELL + "star_rated.png",
         "feedback": here + "/Card/FeedbackButton", "submit": here + "/Card/SubmitButton",
         "title": here + "/Card/Title", "tapText": here + "/Card/TapText"}]
    return panel


def feedback_template():
    """The feedback form: a writing box, send and close."""
    here = ROOT + "/Feedback"
    field = here + "/Card/Message"
    card_children = [
        {"name": "Title", "components": [rect((0.5, 1), (860, 90), (0, -52), (0.5, 1)),
                                         text("Tell us what you think", 60, INK, bestFit=True, minFontSize=36),
                                         localized("feedback_title")]},
        {"name": "Message", "components": [
            rect((0.5, 1), (900, 330), (0, -150), (0.5, 1)), {"type": "Image", "sprite": SHELL + "field.png"},
            {"type": "InputField", "textComponent": field + "/Typed", "placeholder": field + "/Hint",
             "characterLimit": 1000}],
         "children": [{"name": "Typed", "components": [stretch_inset(40, 30), text("", 40, INK, "UpperLeft",
                                                                                    raycastTarget=False)]},
                      {"name": "Hint", "components": [stretch_inset(40, 30), text("Type your message here", 40,
                                                                                   "#adb5bd", "UpperLeft",
                                                                                   raycastTarget=False),
                                                      localized("feedback_hint")]}]},
        text_button("SendButton", "pill_green.png", (360, 140), (0, 50), here, FB + "Feedback", "Send", "Send",
                    "#ffffff"),
        button("CloseButton", "close.png", (1, 1), (130, 130), (-20, -20), here, FB + "Feedback", "Close"),
    ]
    card_children[2]["children"][0]["components"].append(localized("send"))
    panel = dim_panel("Feedback", card_children, card=DIALOG_CARD)
    panel["components"].append({"type": FB + "Feedback", "feedback": field, "send": here + "/Card/SendButton"})
    return panel


def plugin_root():
    """The plug-in root with its resources: the localisation table and the dialog templates.
    It comes first in the home screen, so the root exists before any localised text wakes."""
    return {"name": ROOT, "components": [
        {"type": "TorvaPlugin.PluginManager"},
        {"type": "TorvaPlugin.PluginResources", "Localization": "Localization/Plugin.csv",
         "ParentalGate": ROOT + "/ParentalGate", "RateUsDialog": ROOT + "/RateUsDialog",
         "Feedback": ROOT + "/Feedback", "RateUsStar": ROOT + "/RateUsStar"},
        {"type": "InterstitialTime"}],
        "children": [plugin_gate_template(), rate_us_dialog_template(), rate_us_star_template(), feedback_template(),
                     ads.house_ads()]}


def loading_screen():
    return {"name": "LoadScreen", "position": [-100, 0, 0], "components": [{"type": "Loading_Script"}],
            "children": [
                # Off until shown (Loading_Script switches them), so not decoded before then.
                {"name": "Backdrop", "scale": [1.0, 1.0],
                 "components": [dict(sprite(SHELL + "credits_bg.png", 900), enabled=False)]},
                {"name": "Moon Star", "position": [0, 0.6, -0.1], "scale": 2.2,
                 "components": [dict(sprite(SHELL + "twinkle.png", 901), enabled=False)]}]}


def home_objects(variant=False):
    """The home screen; the variant's play button swaps the promotion corner for the banner and a
    back button (NewBehaviourScript) instead of opening the rhyme menu."""
    home = ("HomeScreen", "NewBehaviourScript") if variant else ("HomeScreen", "HomeScreenScript")
    play = (home[0], home[1], "OnPlayButtonClicked") if variant else ("GameManager", "GameManager", "onPlayButtonClicked")
    # Top left, over the cloud: clear of the sun's face on every window shape (top right in the
    # variant, whose back button takes the top left).
    info_place = ((1, 1), (-30 - 75, -30 - 75)) if variant else ((0, 1), (30 + 75, -30 - 75))
    ui = [
        button("PlayButton", "play.png", (0.5, 0.5), (320, 320), (0, -170), *play),
        button("InfoButton", "info.png", info_place[0], (150, 150), info_place[1], "GameManager", "GameManager",
               "InfoButtonClicked"),
        promo_corner(),
    ]
    # The exit question comes after the promotions, so its dimmed backdrop covers them too.
    exit_panel = dim_panel("ExitPanel", [
        {"name": "Question", "components": [rect((0.5, 1), (1000, 200), (0, -110), (0.5, 1)),
                                            text("Leave the rhymes?", 86, INK), localized("exit_question")]},
        button("ExitYesButton", "yes.png", (0.5, 0), (220, 220), (-200, 190), home[0], home[1], "ExitYes"),
        button("ExitNoButton", "no.png", (0.5, 0), (220, 220), (200, 190), home[0], home[1], "ExitNo"),
    ])
    if variant:
        back = back_button(home[0], home[1], "OnBackButtonClicked", "HomeBackButton")
        back["active"] = False
        banner = promo_banner()
        banner["active"] = False
        ui += [back, banner]
        script = {"type": "NewBehaviourScript", "XmlCanvas": "Canvas/XmlCanvas", "exitPanel": "Canvas/ExitPanel",
                  "playbtn": "Canvas/PlayButton", "backbtn": "Canvas/HomeBackButton", "bannerAds": "Canvas/BannerAds"}
    else:
        script = {"type": "HomeScreenScript", "exitPanel": "Canvas/ExitPanel"}
    ui += [exit_panel, gate_panel(), loading_text()]
    return [
        plugin_root(),
        promo_downloader(),
        camera(),
        shell_backdrop("home_bg.png", ("home_bg_left.png", "home_bg_right.png")),
        {"name": "Title", "position": [0, 7.5, 0], "components": [
            sprite(SHELL + "title.png", 1),
            {"type": "SetRenderQueue", "m_queues": [3001]},
            {"type": "Animator", "controller": "Animations/Shell/cover.controller.json"},
            {"type": "CoverPage"}]},
        background_music(),
        {"name": "FPS", "components": [{"type": "FPSDisplay"}]},
        loading_screen(),
    ] + stars([(-3.6, 4.8, 0.35), (3.9, 4.6, 0.45), (-8.6, 2.4, 0.3), (8.6, 1.6, 0.4), (-6.4, 3.6, 0.4)]) + [
        game_manager({"parentalgate": "Canvas/ParentalGatePanel", "moreAppsCanvas": "MoreAppsCanvas"}),
        {"name": "HomeScreen", "components": [script]},
        canvas(ui),
        more_apps_canvas("MoreAppsCanvas"),
    ]


THUMBS = [("button1", "thumb_jack_and_jill.png", "Jack and Jill"),
          ("button2", "thumb_its_raining.png", "It's Raining"),
          ("button3", "thumb_humpty_dumpty.png", "Humpty Dumpty"),
          ("button4", "thumb_itsy_bitsy_spider.png", "Itsy Bitsy Spider"),
          ("button5", "thumb_baa_baa_black_sheep.png", "Baa Baa Black Sheep")]


def menu_objects():
    objs = [camera(),
            shell_backdrop("menu_bg.png", ("menu_bg_left.png", "menu_bg_right.png")),
            background_music(), game_manager({"moreAppsCanvas": "MoreAppsCanvas"}),
            {"name": "Thumbs", "components": [{"type": "ThumbScript"}]},
            {"name": "Music", "components": [{"type": "bgMusicManager"}]},
            {"name": "RhymeButtons", "components": [{"type": "RhymeButtonAnimation"}]}]
    objs += stars([(-8.9, 3.4, 0.35), (8.95, 1.7, 0.3), (-8.7, 1.6, 0.3)])
    places = [(-5.2, 0.7), (0, 0.7), (5.2, 0.7), (-2.6, BOTTOM_ROW), (2.6, BOTTOM_ROW)]
    for (tag, image, title), (x, y) in zip(THUMBS, places):
        objs.append({"name": title, "tag": tag, "position": [x, y, 0], "components": [
            {"type": "BoxCollider2D", "size": [4.2, 3.2]},
            {"type": "Animator", "controller": "Animations/Shell/thumb.controller.json"}],
            "children": [{"name": "Picture", "components": [sprite(SHELL + image, 1)]}]})
    objs += bonus_thumbnail()
    # The heading hangs under the bunting of the background, so it sits in the design frame.
    objs.append(canvas([
        design_frame([{"name": "Heading", "components": [rect((0.5, 1), (1000, 110), (0, -172), (0.5, 1)),
                                                         text("Pick a rhyme!", 80, INK)]}]),
        back_button(), sing_along_button(), promo_banner(), loading_text()]))
    objs.append(more_apps_canvas("MoreAppsCanvas"))
    return objs


def bonus_thumbnail():
    """The sixth thumbnail, for the rhyme in the content server's bundle: inactive until the
    bundle is downloaded or offered; while it shows, the bottom row moves left to make room."""
    title = "Twinkle Twinkle Little Star"
    thumb = {"name": title, "active": False, "position": [5.2, BOTTOM_ROW, 0], "components": [
        {"type": "BoxCollider2D", "size": [4.2, 3.2]}],
        "children": [{"name": "Picture", "components": [sprite(SHELL + "thumb_twinkle_twinkle.png", 1)]},
                     {"name": "Badge", "active": False, "position": [1.7, 1.2, 0],
                      "components": [sprite(SHELL + "download.png", 2)]}]}
    keeper = {"name": "BonusRhyme", "components": [{
        "type": "BundleThumbScript", "bundleName": "TwinkleTwinkle.bundle", "sceneName": "TwinkleTwinkle",
        "thumbnail": title, "badge": title + "/Badge", "loadingtxt": "Canvas/LoadingText",
        "loadingWords": "Canvas/LoadingText/Words",
        "makeRoom": [THUMBS[3][2], THUMBS[4][2]], "roomShift": [-2.6, 0, 0]}]}
    return [thumb, keeper]


def sing_along_button():
    """Top right, across from the back button: the microphone (sung) or the note (instrumental)."""
    half = BACK_SIZE // 2
    b = button("SingAlongButton", "sing.png", (1, 1), (BACK_SIZE, BACK_SIZE),
               (-BACK_MARGIN - half, -BACK_MARGIN - half), "Canvas/SingAlongButton", "SingAlongToggle", "Toggle")
    b["components"].append({"type": "SingAlongToggle", "sungSprite": SHELL + "sing.png",
                            "instrumentalSprite": SHELL + "instrumental.png",
                            "caption": "Canvas/SingAlongButton/Caption",
                            "sungCaption": SUNG_CAPTION, "instrumentalCaption": INSTRUMENTAL_CAPTION})
    # The caption stands to the button's left, clear of the heading and the thumbnails.
    b["children"] = [{"name": "Caption", "components": [rect((0, 0.5), (250, 60), (-14, 0), (1, 0.5)),
                                                        text(SUNG_CAPTION, 44, INK, "MiddleRight")]}]
    return b


SUNG_CAPTION = "Singing"
INSTRUMENTAL_CAPTION = "Sing along"


CREDITS_LEFT = """<b>The rhymes</b>
Traditional words and melodies.

<b>Songs and music</b>
Arranged by the team from traditional scores, played with the FluidR3 General MIDI sound font (MIT licence).

<b>Art and sounds</b>
Drawn and made by the team."""

CREDITS_RIGHT = """<b>Fonts</b>
Comic Neue (SIL Open Font License 1.1) and DejaVu Sans (free licence).

<b>Libraries</b>
SDL2, SDL2_image, SDL2_ttf (zlib licence), Box2D (MIT), nlohmann/json (MIT), libvorbis and libogg (BSD), libpng and zlib (their own free licences), the FFmpeg libraries (LGPL)."""

CARD_IMAGE = {"type": "Image", "sprite": SHELL + "panel.png"}


def credits_objects():
    # Two pages, each with its card and one back button in the corner: the info page goes
    # home, the credits page back to the info page.
    info = {"name": "InfoPanel", "components": [stretch()], "children": [
        {"name": "Card", "components": [rect((0.5, 0.5), (1300, 820)), CARD_IMAGE], "children": [
            {"name": "About", "components": [rect((0.5, 1), (1020, 330), (0, -90), (0.5, 1)),
                                             text("<b>Nursery Rhymes</b>\n\nFive rhymes to sing, tap and play, for children "
                                                  "and the grown-ups who sing along.", 54, INK, balancedWrap=True)]}]},
        button("CreditsButton", "credits.png", (0.5, 0.5), (190, 190), (-190, -110), "Credits", "InfoCreditScript",
               "CreditsButtonClicked", caption="Credits"),
        button("RateUsButton", "rate.png", (0.5, 0.5), (190, 190), (190, -110), "Credits", "InfoCreditScript",
               "RateUsButtonClicked", caption="Rate us"),
        back_button("Credits", "InfoCreditScript", "InfoBackButtonClicked", "InfoBackButton"),
        more_apps_video(),
    ]}
    column = (540, 600)
    credits_panel = {"name": "CreditsPanel", "active": False, "components": [stretch()], "children": [
        {"name": "Card", "components": [rect((0.5, 0.5), (1360, 900)), CARD_IMAGE], "children": [
            {"name": "Heading", "components": [rect((0.5, 1), (900, 90), (0, -70), (0.5, 1)),
                                               text("<b>Credits</b>", 64, INK)]},
            {"name": "Left", "components": [rect((0.5, 1), column, (-290, -190), (0.5, 1)),
                                            text(CREDITS_LEFT, 36, INK, "UpperLeft", lineSpacing=1.1)]},
            {"name": "Right", "components": [rect((0.5, 1), column, (290, -190), (0.5, 1)),
                                             text(CREDITS_RIGHT, 36, INK, "UpperLeft", lineSpacing=1.1)]}]},
        back_button("Credits", "InfoCreditScript", "CreditsBackButtonClicked", "CreditsBackButton"),
    ]}
    return [camera(color=BACKDROP_EDGES["credits_bg.png"][0]),
            shell_backdrop("credits_bg.png", ("credits_bg_left.png", "credits_bg_right.png")),
            background_music(), game_manager(),
            {"name": "Music", "components": [{"type": "bgMusicManager"}]},
            ] + stars([(-7.5, 4.5, 0.3), (-2.5, 4.9, 0.25), (2.0, 4.6, 0.3), (6.0, 4.9, 0.25)]) + [
            {"name": "Credits", "components": [{"type": "InfoCreditScript", "infoPanel": "Canvas/InfoPanel",
                                                "creditsPanel": "Canvas/CreditsPanel"}]},
            canvas([info, credits_panel, loading_text()]),
            more_apps_column()]


def home():
    return {"name": "HomeScreenScene", "objects": home_objects(),
            "comment": "Home: title, play, info behind the parental gate, the exit panel on Back."}


def home_variant():
    return {"name": "HomeScreenVariant", "objects": home_objects(variant=True),
            "comment": "A home screen variant: play shows the promotion banner and a back button in place of "
                       "the promotion corner; Back closes a showing house interstitial before the exit panel. "
                       "Its Back handling acts when it stands at build index 0."}


def menu():
    return {"name": "RhymeSetScene", "objects": menu_objects(),
            "comment": "The rhyme menu: five thumbnails (colliders tagged button1..button5)."}


def credits():
    return {"name": "CreditScene", "objects": credits_objects(),
            "comment": "Credits: the info panel and the credits panel."}


# ---- house promotions: the catalogue, the home screen's corner and interstitial, the menu's banner

PROMO = "Promo/"
PROMO_NAME = "NurseryRhymes"


def promo_downloader():
    """The catalogue keeper; it stays for the whole run (the menu's banner asks it too)."""
    return {"name": "XmlDownloader", "components": [{
        "type": "XmlDownloaderVellScript", "Analytics_appname": PROMO_NAME, "urlOf_XML": "promo/catalogue.xml",
        "theseAppUniqueName": PROMO_NAME, "packagedCatalogue": PROMO + "catalogue.xml"}]}


def promo_key_place(i):
    """Two rows of six keys under the question: 1-5 and erase, 6-9, 0 and clear."""
    row, col = divmod(i, 6)
    return (-400 + col * 160, 30 - row * 160)


def promo_gate(owner, component_name):
    """The inline sum question in front of a promotion's store page, with its own keypad."""
    here = "Canvas/" + owner + "/PromoGate"
    answer = here + "/Card/Answer"
    keys = []
    faces = [(str(d), str(d), None) for d in (1, 2, 3, 4, 5)] + [("erase", "\u232b", "Fonts/Fallback-Bold")] + \
            [(str(d), str(d), None) for d in (6, 7, 8, 9, 0)] + [("clear", "C", None)]
    for i, (key, face, font) in enumerate(faces):
        name = "Key" + key if key.isdigit() else key.capitalize()
        k = button(name, "key.png", (0.5, 0.5), (136, 136), promo_key_place(i), here + "/Card/" + name,
                   "InlineGateKey", "Pressed")
        k["components"].append({"type": "InlineGateKey", "key": key, "answer": answer})
        label = text(face, 74, "#c92a2a" if not key.isdigit() else INK, raycastTarget=False)
        if font:
            label["font"] = font
        k["children"] = [{"name": "Label", "components": [stretch(), label]}]
        keys.append(k)
    return dim_panel("PromoGate", [
        {"name": "Title", "components": [rect((0.5, 1), (1000, 90), (0, -40), (0.5, 1)),
                                         text("Ask a grown-up", 60, INK), localized("gate_title")]},
        {"name": "Question", "components": [rect((0.5, 0.5), (420, 130), (-150, 200)), text("? + ? =", 84, "#e8590c")]},
        {"name": "Answer", "components": [
            rect((0.5, 0.5), (240, 130), (200, 200)), {"type": "Image", "color": [1, 1, 1, 1]},
            {"type": "InputField", "textComponent": answer + "/Typed",
             "placeholder": answer + "/Hint", "characterLimit": 2, "contentType": "IntegerNumber"}],
         "children": [{"name": "Typed", "components": [stretch(), text("", 84, INK)]},
                      {"name": "Hint", "components": [stretch(), text("__", 84, "#adb5bd")]}]},
        button("Submit", "yes.png", (0.5, 0), (170, 170), (0, 50), "Canvas/" + owner, component_name,
               "parental_Submit"),
        button("GateBack", "close.png", (1, 1), (130, 130), (-20, -20), "Canvas/" + owner, component_name,
               "parental_goback"),
    ] + keys, card=(1160, 880))


def promo_corner():
    """The promotion icon in the bottom-left corner, the house interstitial and their gate,
    all under XmlCanvas (which carries ButtonIconScript)."""
    here = "Canvas/XmlCanvas"
    inter = here + "/HouseInterstitial"
    corner = {"name": "PromoButton", "components": [
        rect((0, 0), (260, 300), (170, 190)), {"type": "Image", "color": [1, 1, 1, 0]},
        {"type": "Button", "onClick": [{"target": here, "component": "ButtonIconScript", "op": "ButtonClicked"}]}],
        "children": [
            {"name": "Bg", "components": [stretch(), {"type": "Image", "sprite": PROMO + "default_bg.png",
                                                      "raycastTarget": False}]},
            {"name": "Icon", "components": [rect((0.5, 1), (190, 190), (0, -22), (0.5, 1)),
                                            {"type": "Image", "sprite": PROMO + "default_icon.png",
                                             "preserveAspect": True, "raycastTarget": False}]},
            {"name": "Label", "components": [rect((0.5, 0), (230, 70), (0, 14), (0.5, 0)),
                                             text("Rhymes", 38, INK, bestFit=True, minFontSize=24,
                                                  raycastTarget=False)]}]}

    def layout(name, size, close_name, sprite_path):
        return [{"name": name, "components": [
            rect((0.5, 0.5), size), {"type": "Image", "sprite": sprite_path, "preserveAspect": True},
            {"type": "Button", "onClick": [{"target": here, "component": "ButtonIconScript",
                                            "op": "InterstialAdClickedOrClosed", "arg": True}]}]},
            button(close_name, "close.png", (0.5, 0.5), (140, 140), (size[0] // 2 - 40, size[1] // 2 - 40), here,
                   "ButtonIconScript", "InterstialAdClickedOrClosed", arg=False)]

    interstitial = {"name": "HouseInterstitial", "active": False, "components": [stretch()],
                    "children": layout("Picture", (1440, 810), "Close", PROMO + "default_interstitial.png") +
                    layout("PictureTablet", (1200, 900), "CloseTablet", PROMO + "default_interstitial_tablet.png")}
    dim = {"name": "InterstitialPanel", "active": False,
           "components": [stretch(), {"type": "Image", "color": [0.05, 0.1, 0.2, 0.7]}]}
    script = {"type": "ButtonIconScript", "Analytics_appname": PROMO_NAME,
              "currentBtn": here + "/PromoButton", "bgImage": here + "/PromoButton/Bg",
              "iconImg": here + "/PromoButton/Icon", "displayText": here + "/PromoButton/Label",
              "interstialImg": inter + "/Picture", "interstialImg2": inter + "/PictureTablet",
              "defaultIcon": PROMO + "default_icon.png", "defaultBgImg": PROMO + "default_bg.png",
              "defaultInterstitialImgOther": PROMO + "default_interstitial.png",
              "defaultInterstitialImgIpad": PROMO + "default_interstitial_tablet.png",
              "interstialAdGMObj": inter, "interstialAdImageGMObj": inter + "/Picture",
              "interstialAdImageGMObj_Ipad": inter + "/PictureTablet", "closeBtn": inter + "/Close",
              "closeBtn_Ipad": inter + "/CloseTablet", "panel": here + "/InterstitialPanel",
              "fadeGraphics": [here + "/InterstitialPanel", inter + "/Picture", inter + "/PictureTablet",
                               inter + "/Close", inter + "/CloseTablet"],
              "displayInterstitial_banner_once": True, "ParentalGate": here + "/PromoGate",
              "parental_inputtext": here + "/PromoGate/Card/Answer",
              "parental_questtext": here + "/PromoGate/Card/Question"}
    return {"name": "XmlCanvas", "components": [stretch(), script],
            "children": [corner, dim, interstitial, promo_gate("XmlCanvas", "ButtonIconScript")]}


def promo_banner():
    """The house banner at the bottom of the rhyme menu, under the thumbnails, in a
    half-transparent frame (a top frame too, unused here: bannerType picks the place)."""
    here = "Canvas/BannerAds"

    def frame(name, anchor, pos):
        return {"name": name, "components": [rect(anchor, (500, 76), pos, anchor),
                                             {"type": "Image", "sprite": SHELL + "panel.png"}],
                "children": [{"name": "Picture", "components": [
                    rect((0.5, 0.5), (460, 68)), {"type": "Image", "sprite": PROMO + "default_banner.png",
                                                  "preserveAspect": True},
                    {"type": "Button", "onClick": [{"target": here, "component": "BannerAdsScript",
                                                    "op": "BannerAdsClicked"}]}]}]}
    script = {"type": "BannerAdsScript", "Analytics_appname": PROMO_NAME,
              "bottomBanner": here + "/BottomFrame/Picture", "topBanner": here + "/TopFrame/Picture",
              "defaultBannerImg": PROMO + "default_banner.png", "bannerType": "Bottom",
              "ParentalGate": here + "/PromoGate", "parental_inputtext": here + "/PromoGate/Card/Answer",
              "parental_questtext": here + "/PromoGate/Card/Question"}
    return {"name": "BannerAds", "components": [stretch(), script],
            "children": [frame("TopFrame", (0.5, 1), (0, -4)), frame("BottomFrame", (0.5, 0), (0, 4)),
                         promo_gate("BannerAds", "BannerAdsScript")]}


# ---- more apps: the corner thumbnail's canvas, the promotion video and the linked buttons

MORE_APPS = "MoreApps/"


def more_apps_canvas(name, children=None, components=None):
    """A canvas of its own under the screen's main one (its panels and gates cover it), laid out
    like it; the more-apps thumbnail and the linked buttons build themselves on it."""
    c = canvas(children or [])
    c["name"] = name
    c["components"][0]["sortOrder"] = -1
    c["components"] += components or []
    return c


def more_apps_video():
    """The promotion video in the info page's left margin: the app's name over the picture; a
    tap opens the app's store page."""
    here = "Canvas/InfoPanel/MoreAppsVideo"
    return {"name": "MoreAppsVideo", "components": [
        rect((0, 0.5), (280, 236), (24, 0), (0, 0.5)), {"type": "Image", "sprite": SHELL + "panel.png"},
        {"type": "TorvaPlugin.MoreApps.MoreAppsVideo", "vidTextureWidth": 384, "vidTextureHeight": 216},
        {"type": "Button", "onClick": [{"target": here, "component": "TorvaPlugin.MoreApps.MoreAppsVideo",
                                        "op": "OnPointerClick"}]}],
        "children": [
            {"name": "AppName", "components": [rect((0.5, 1), (250, 48), (0, -14), (0.5, 1)),
                                               text("", 34, INK, bestFit=True, minFontSize=22, raycastTarget=False)]},
            {"name": "Screen", "components": [rect((0.5, 0), (248, 140), (0, 20), (0.5, 0)),
                                              {"type": "RawImage", "raycastTarget": False},
                                              {"type": "VideoPlayer", "isLooping": True}]}]}


def more_apps_column():
    """The linked buttons down the right edge of the credits screen, under a label; they size
    themselves from the cached more-apps catalogue and open the maker's other apps."""
    label = {"name": "MoreAppsLabel", "active": False,
             "components": [rect((1, 1), (220, 50)), text("More apps", 36, "#ffffff", bestFit=True, minFontSize=24)]}
    column = {"type": "ButtonWithLinkManager", "noOfLinks": 4, "panelColor": [0.02, 0.06, 0.2, 0.3],
              "buttonImg": [MORE_APPS + "buttons/%s.png" % n for n in ("Pellow", "Tamsk", "Ruvio", "Zenby")],
              "adText": "MoreAppsColumn/MoreAppsLabel"}
    return more_apps_canvas("MoreAppsColumn", [label], [column])
