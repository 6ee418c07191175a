"""Jack and Jill: a wide village-and-hill scene that acts the rhyme out while it is sung.

Left screen: the two cottages, Jack, Jill and the pail, the goat, the bus, the toy car and the
plane in the sky. Right screen: the hill with the well, the kite, the sheep, the cow and the
hot-air balloon. Every object that looks tappable answers a tap; the car and the kite hang on
the shared dragger's spring. The places below are shared with the clips
(tools/animations/jack_and_jill.py), which key them absolutely.
"""
from kit import RHYMES as R, Character, audio, animator, box, circle, component, rhyme_scene, story_cues

TITLE = 'Jack and Jill'
A = "Animations/JackAndJill/"
SND = "Audio/JackAndJill/"

# ---- places (world units; the scene spans x -19.2 .. 19.2) ---------------------------------
GROUND = -2.75           # top of the front meadow, just above the lyrics box
VILLAGE = -1.75          # the village's ground line behind it
FEET = -2.6              # where the children stand in the meadow

# the footpath up the hill (feet points) and the hilltop
PATH_UP = [(1.2, -2.6), (2.2, -2.5), (4.2, -1.0), (5.95, 0.4), (6.9, 0.95)]
HILLTOP = (8.3, 1.15)

CHILD_SCALE = 0.6
JACK_LIFT, JILL_LIFT = 2.0 * CHILD_SCALE, 2.0 * CHILD_SCALE    # centre above the feet, standing
JACK_LYING, JILL_LYING = 1.3 * CHILD_SCALE, 1.4 * CHILD_SCALE  # centre above the ground, lying
PAIL_SCALE = 0.5
PAIL_LIFT = 0.46      # hanging from a hand
PAIL_LYING = 0.4

JACK_HOME, JILL_HOME, PAIL_HOME = (-7.8, FEET), (-6.2, FEET), (-7.1, -2.55)
JACK_WELL, JILL_WELL, PAIL_WELL = (6.0, 0.95), (10.4, 0.95), (6.7, 1.0)
JACK_FALLEN, JILL_FALLEN, PAIL_FALLEN = (0.2, FEET), (1.8, FEET), (-0.9, FEET)
PAIL_BY_JILL = (1.0, -2.55)

WELL, WELL_SCALE = (8.3, 2.9), 0.8
WELL_ROLLER, WELL_BUCKET = 0.5, -0.32   # the well's own units: roller height, bucket centre

HOUSE, HOUSE1 = (-15.0, VILLAGE + 1.6), (-9.4, VILLAGE + 1.5)
BUS, BUS_SCALE = (-2.0, GROUND + 1.0), 0.8
PLANE, BALLOON = (-13.5, 3.9), (13.5, 3.2)
GOAT, GOAT_SCALE = (-4.7, GROUND + 0.95), 0.7
COW, COW_SCALE = (16.8, -0.75), 0.75
SHEEP, SHEEP_SCALE = (13.2, 0.8), 0.65
SHEEP_HEAD = (-1.25, 0.35)  # on the body, in its units
CAR, KITE = (-17.2, GROUND + 0.6), (4.2, GROUND + 1.1)


def tap_child(name, image, size, controller, script, sound, extra_children=()):
    """A storyteller's tappable picture: named for taps, its own reaction controller."""
    return Character(name, R + image, (0, 0), order=4, collider=box(size, trigger=True),
                     components=[animator(controller), audio(SND + sound), component(script)],
                     children=list(extra_children))


def storytellers():
    splash = Character("Splash", R + "jaj_splash.png", (0, 0.9), 0.4, order=6, active=True)
    jack = Character("Jack Story", None, (JACK_HOME[0], JACK_HOME[1] + JACK_LIFT), CHILD_SCALE,
                     components=[animator(A + "jack_story.controller.json")], children=[
                         tap_child("Jack", "jaj_jack.png", (2.3, 3.8), A + "jack.controller.json",
                                   "characterTapScript", "jump.ogg",
                                   [Character("Patch", R + "jaj_patch.png", (0.35, 1.55), 1.2, order=5,
                                              rotation=-12, active=False)])])
    jill = Character("Jill Story", None, (JILL_HOME[0], JILL_HOME[1] + JILL_LIFT), CHILD_SCALE,
                     components=[animator(A + "jill_story.controller.json")], children=[
                         tap_child("Jill", "jaj_jill.png", (2.4, 3.8), A + "jill.controller.json",
                                   "character2StepTapScript", "twirl.ogg")])
    pail = Character("Pail Story", None, (PAIL_HOME[0], PAIL_HOME[1] + PAIL_LIFT), PAIL_SCALE,
                     components=[animator(A + "pail_story.controller.json")], children=[
                         tap_child("Pail", "jaj_pail.png", (1.9, 1.9), A + "pail.controller.json",
                                   "characterTapScript", "slosh.ogg", [splash])])
    return [jack, jill, pail]


def smoke(name, at):
    """A chimney's smoke: always running, its emission switched by the house."""
    return {"name": name, "position": [at[0], at[1], 0], "components": [component(
        "ParticleSystem", duration=2.0, looping=True, startLifetime=2.6, startSpeed=0.7, startSize=0.55,
        startColor="#ffffff", gravityModifier=-0.012, emissionRate=5, shapeAngle=14, shapeRadius=0.08,
        sprite=R + "jaj_smoke.png", sortingOrder=0,
        sizeOverLifetime=[[0, 0.5], [1, 1.8]], colorOverLifetime=[[0, 1, 1, 1, 0.95], [0.7, 1, 1, 1, 0.6], [1, 1, 1, 1, 0]])]}


def scenery():
    """The houses, the well and the animals: each reacts to a tap."""
    hx, hy = HOUSE
    h1x, h1y = HOUSE1
    # chimney pots in the pictures (pixels from the top-left) -> world
    pots = [(hx + (px - 165) / 100, hy + (160 - 22) / 100) for px in (209, 233, 257)]
    pot1 = (h1x + (226 - 150) / 100, h1y + (150 - 28) / 100)
    well = Character("well", R + "jaj_well.png", WELL, WELL_SCALE, order=2, collider=box((3.6, 4.2), trigger=True),
                     components=[animator(A + "well.controller.json"), audio(SND + "well.ogg"),
                                 component("jaj_well"), component("playAudioOnTap")],
                     children=[Character("Rope", R + "jaj_rope.png", (0, 0), order=1),
                               Character("Bucket", R + "jaj_bucket.png", (0, WELL_BUCKET), order=1),
                               Character("Splash", R + "jaj_splash.png", (0, -0.7), 0.4, order=3, active=True)])
    sheep_head = Character("sheep2_head", R + "jaj_sheep_head.png", SHEEP_HEAD, order=4,
                           components=[animator(A + "sheep_head.controller.json"), component("jaj_sheep2_headScript")])
    return [
        Character("house", R + "jaj_house.png", HOUSE, order=1, collider=box((3.1, 3.1), trigger=True),
                  components=[audio(SND + "chimney.ogg"), component("jaj_house_Script")]),
        Character("house1", R + "jaj_house1.png", HOUSE1, order=1, collider=box((2.9, 2.9), trigger=True),
                  components=[component("jaj_house1_Script")]),
        smoke("smoke1", pots[0]), smoke("smoke2", pots[1]), smoke("smoke3", pots[2]), smoke("smoke4", pot1),
        well,
        Character("goat", R + "jaj_goat.png", GOAT, GOAT_SCALE, order=3, collider=box((2.6, 2.5), trigger=True),
                  components=[animator(A + "goat.controller.json"), audio(SND + "bleat.ogg"),
                              component("jaj_Goat"), component("playAudioOnTap")]),
        Character("cow", R + "jaj_cow.png", COW, COW_SCALE, order=3, collider=box((3.5, 2.6), trigger=True),
                  components=[animator(A + "cow.controller.json"), audio(SND + "moo.ogg"), component("jaj_cow")]),
        Character("sheep2_body", R + "jaj_sheep_body.png", SHEEP, SHEEP_SCALE, order=3,
                  collider=box((4.1, 2.3), (-0.5, 0.1), trigger=True),
                  components=[animator(A + "sheep_body.controller.json"), audio(SND + "baa.ogg"),
                              component("jaj_sheep2_bodyScript"), component("playAudioOnTap")],
                  children=[sheep_head]),
    ]


def vehicles():
    return [
        Character("bus", R + "jaj_bus.png", BUS, BUS_SCALE, order=3, collider=box((4.2, 2.4), trigger=True),
                  components=[animator(A + "bus.controller.json"), audio(SND + "bus.ogg"),
                              component("jaj_bus"), component("playAudioOnTap")]),
        Character("plane", R + "jaj_plane.png", PLANE, 0.9, order=2, collider=box((3.2, 1.6), trigger=True),
                  components=[animator(A + "plane.controller.json"), audio(SND + "propeller.ogg", loop=True),
                              component("jaj_plane")]),
        Character("hotAirBalloon", R + "jaj_balloon.png", BALLOON, 0.9, order=3, collider=box((2.6, 3.9), trigger=True),
                  components=[animator(A + "balloon.controller.json"), audio(SND + "burner.ogg"),
                              component("jaj_hotAirBalloon")]),
    ]


def toys_and_ground():
    return [
        {"name": "Ground", "position": [0, GROUND - 0.5, 0], "components": [box((40, 1))]},
        {"name": "Wall Left", "position": [-19.7, 0, 0], "components": [box((1, 20))]},
        {"name": "Wall Right", "position": [19.7, 0, 0], "components": [box((1, 20))]},
        {"name": "Sky", "position": [0, 6.2, 0], "components": [box((40, 1))]},
        # the car keeps its spring length fixed; the kite lets the joint pick its own
        Character("car", R + "jaj_car.png", CAR, order=5, collider=box((2.2, 1.2), (0, -0.05)),
                  components=[component("Rigidbody2D", mass=1.5),
                              component("jaj_car", distance=0.2, damper=0.7, drag=2, angularDrag=5)]),
        Character("kite", R + "jaj_kite.png", KITE, order=5, collider=box((1.8, 2.0), (0, 0.45)),
                  components=[component("Rigidbody2D", mass=0.4, gravityScale=0.35, drag=0.6, angularDrag=1.5),
                              component("jaj_kite", distance=0.3, damper=0.4, drag=1.5, angularDrag=4)]),
    ]


# lyric line -> story step, per storyteller (the clips say what each step shows)
STORY = {
    "Jack Story": [(0, 1), (2, 3), (5, 5), (7, 7), (8, 8)],   # climbs, falls, trots home, patched, cheers
    "Jill Story": [(0, 1), (2, 3), (3, 4), (5, 5), (6, 6)],   # climbs, startles, tumbles, gets up, walks home
    "Pail Story": [(0, 1), (2, 3), (6, 6)],                   # carried up and filled, falls, carried home
}


def story():
    """The StoryCue: per lyric line the step each storyteller acts; a new play-through brings
    them home (step 0)."""
    cues = sorted((line, who, "step", "int", step) for who, steps in STORY.items() for line, step in steps)
    return {"name": "Story", "components": [story_cues(cues, reset=[(who, "step", "int", 0) for who in STORY])]}


def effects():
    """The touch effects (trails, taps, the pinch's vortex) and their templates."""
    return [
        {"name": "Effects", "components": [component("SpecialEffectsScript", explosionEffect="Effect Templates/Explosion",
                                                     vortexEffect="Effect Templates/Vortex",
                                                     trailsPrefab="Effect Templates/Trail")]},
        {"name": "Game", "comment": "Its own (unused) camera keeps the touch effects from suspending the panning of "
                                    "the main camera.",
         "components": [{"type": "Camera", "enabled": False}, component("GameScript")]},
        {"name": "Effect Templates", "children": [
            {"name": "Explosion", "active": False, "components": [component(
                "ParticleSystem", duration=1.2, looping=False, startLifetime=0.9, startSpeed=4, startSize=0.35,
                startColor="#ffd43b", gravityModifier=0.4, emissionRate=0, bursts=[{"time": 0, "count": 40}],
                shapeAngle=360, shapeRadius=0.1, sprite="Sprites/Playground/spark.png", sortingOrder=20,
                colorOverLifetime=[[0, 1, 1, 1, 1], [0.6, 1, 0.6, 0.3, 1], [1, 1, 0.3, 0.5, 0]],
                sizeOverLifetime=[[0, 1], [1, 0.3]])]},
            {"name": "Vortex", "active": False, "components": [component(
                "ParticleSystem", duration=2, looping=True, startLifetime=0.8, startSpeed=1.2, startSize=0.3,
                startColor="#b197fc", emissionRate=60, shapeAngle=360, shapeRadius=0.6,
                sprite="Sprites/Playground/spark.png", sortingOrder=20,
                colorOverLifetime=[[0, 1, 1, 1, 1], [1, 0.7, 0.5, 1, 0]])]},
            {"name": "Trail", "active": False, "components": [component(
                "TrailRenderer", time=0.5, startWidth=0.35, endWidth=0.02, startColor="#ffffff",
                endColor=[0.75, 0.9, 1, 0], sortingOrder=15)]},
        ]},
    ]


def characters():
    return toys_and_ground() + scenery() + vehicles() + storytellers()


def scene():
    return rhyme_scene('JackAndJill', 'JackAndJill', TITLE, 'jaj_bg.png', characters(), wide=True,
                       extra=[story()] + effects())
