"""Baa Baa Black Sheep: the scene, its characters and what they do.

Story (the lyric lines, counted from 0, the blank break included): "Yes sir, yes sir, three
bags full!" (1, 6, 9, 14): the three bags hop in turn; "One for the master, and one for the
dame" (2, 10): the first bag goes to the master, the second to the dame; "And one for the
little boy" (3, 11): the third to the boy down the lane; "Baa, baa, black sheep" asked again
(5, 13): the bags come back to the sheep, full. A new play-through starts with the bags home.
"""
from kit import RHYMES as R, Character, animator, audio, box, circle, component, rhyme_scene, story_cues, touch_effects

TITLE = 'Baa Baa Black Sheep'
A = 'Animations/BabaBlackSheep/'
S = 'Audio/BabaBlackSheep/'

# Where things stand (world units); the clips use the same numbers.
WIFE = (-8.1, -0.75)
MASTER = (-5.6, -0.87)
MASTER_SCALE = 1.1
SHEEP = (-2.2, -1.15)
DAME = (4.6, -0.75)
BOY = (7.9, -1.05)
BARN = (6.0, 0.9)
SUN = (0.4, 3.9)
SEEDS = (0.8, -0.45)  # the basket, from the wife's centre
# The pile of bags by the sheep, and where each ends up: at the master's, the dame's and the boy's feet.
BAG_HOMES = [(0.9, -1.75), (2.5, -1.75), (1.7, -0.35)]
BAG_RECIPIENTS = [(-4.7, -1.95), (3.4, -1.95), (6.8, -1.95)]
BAG_DELAYS = [0.0, 2.2, 0.0]  # the dame's bag follows the master's within the same line
BARN_WINDOWS = ['bbs_barn_hay.png', 'bbs_barn_cat.png', 'bbs_barn_owl.png', 'bbs_barn_lamp.png']


def tapper(name, sound, script='characterTapScript'):
    return [animator(A + name + '.controller.json'), audio(S + sound), component(script)]


def bag_name(i):
    return 'Bag' if i == 1 else 'Bag %d' % i


def bags():
    out = []
    for i, home in enumerate(BAG_HOMES, 1):
        child = bag_name(i)
        out.append(Character('bag%d' % i, position=home, components=[animator(A + 'bag%d.controller.json' % i)],
                             children=[Character(child, R + 'bbs_bag.png', order=4 if i < 3 else 5,
                                                 collider=box((1.8, 2.0)), components=tapper('bag', 'thump.ogg'))]))
    return out


def seeds():
    """Grain cast from her basket, falling to the ground; the wife's clip starts it."""
    return component('ParticleSystem', playOnAwake=False, looping=True, duration=1, startLifetime=1.1, startSpeed=3.2,
                     startSize=0.22, startColor='#ffd54f', emissionRate=45, shapeAngle=35, shapeRadius=0.15,
                     gravityModifier=0.9, sprite=R + 'bbs_seed.png', sortingOrder=6,
                     colorOverLifetime=[[0, 1, 1, 1, 1], [0.8, 1, 1, 1, 1], [1, 1, 1, 1, 0]])


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('sun', R + 'bbs_sun.png', SUN, order=-5, collider=circle(1.1), components=tapper('sun', 'chime.ogg')),
        Character('house1', R + BARN_WINDOWS[0], BARN, order=1, collider=box((6.2, 5.6), (0, -0.4)), components=[
            animator(A + 'barn.controller.json'), audio(S + 'creak.ogg'), component('characterTapScript'),
            component('BBS_House1_Script', windowSprites=[R + w for w in BARN_WINDOWS], counter=0)]),
        Character('wife', R + 'bbs_wife.png', WIFE, order=3, collider=box((2.4, 4.0)), components=[
            animator(A + 'wife.controller.json'), audio(S + 'scatter.ogg'), component('BBS_Wife_Script'),
            component('playAudioOnTap')],
            children=[Character('seeds', position=SEEDS, rotation=-55, components=[seeds()])]),
        Character('master', R + 'bbs_master.png', MASTER, MASTER_SCALE, order=3, collider=box((2.0, 3.4)),
                  components=tapper('master', 'hmhm.ogg')),
        Character('sheep', R + 'bbs_sheep.png', SHEEP, order=3, collider=box((4.0, 3.0)),
                  components=tapper('sheep', 'baa.ogg')),
        Character('dame', R + 'bbs_dame.png', DAME, order=3, collider=box((2.4, 4.0)), components=tapper('dame', 'hum.ogg')),
        Character('boy', R + 'bbs_boy.png', BOY, order=3, collider=box((2.2, 3.4)), components=tapper('boy', 'whistle.ogg')),
    ] + bags()


def story():
    cues = []
    for first in (0, 8):
        cues += [(first + 1, 'bag%d' % i, 'full', 'trigger') for i in (1, 2, 3)]
        cues += [(first + 2, 'bag1', 'given', 'bool', True), (first + 2, 'bag2', 'given', 'bool', True),
                 (first + 3, 'bag3', 'given', 'bool', True)]
        cues += [(first + 5, 'bag%d' % i, 'given', 'bool', False) for i in (1, 2, 3)]
        cues += [(first + 6, 'bag%d' % i, 'full', 'trigger') for i in (1, 2, 3)]
    reset = [('bag%d' % i, 'given', 'bool', False) for i in (1, 2, 3)]
    return Character('Story', components=[story_cues(cues, reset)])


def scene():
    effects = touch_effects('#fff3c4', ([1, 0.85, 0.5, 1], [1, 0.6, 0.4, 0]), '#ffffff', [0.9, 0.9, 1, 0],
                            '#fffde7', [1, 0.95, 0.7, 0])
    return rhyme_scene('BabaBlackSheep', 'BabaBlackSheep', TITLE, 'bbs_bg.png', characters(), wide=False,
                       sides=('bbs_bg_left.png', 'bbs_bg_right.png'),
                       extra=[story()] + effects)
