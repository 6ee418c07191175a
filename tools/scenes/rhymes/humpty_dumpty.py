"""Humpty Dumpty: the scene, its characters and what they do.

Story (the lyric lines, counted from 0, the blank break included): Humpty sits and wobbles
(0), has a great fall (1), the king's horses and men come to help (2) and fail (3), go home
in the break (4); he is back on the wall for the second verse (5) and falls again (6-8). A
new play-through starts with everyone in place.
"""
from kit import RHYMES as R, Character, animator, audio, box, circle, component, rhyme_scene, story_cues, touch_effects

TITLE = 'Humpty Dumpty'
A = 'Animations/HumptyDumpty/'
S = 'Audio/HumptyDumpty/'

# Where things stand (world units); the clips move them between these places.
WALL = (0, -0.95)
HUMPTY_ON_WALL = (0, 2.05)
HUMPTY_FALLEN = (-2.0, -1.55)
HORSE_HOME = (-7.0, -1.0)
HORSE_HELPING = (-5.0, -1.0)
HORSE_SCALE = 0.75
SOLDIER_HOME = (5.6, -0.8)
SOLDIER_HELPING = (0.5, -0.8)
SOLDIER_SCALE = 0.8
CARRIAGE_HOME = (8.1, -1.55)   # faces left; drives out to the left and back (scale 1: it mirrors itself)
CARRIAGE_FAR = -8.0
CHIMNEY = (7.7, 2.55)
CHIMNEY_SCALE = 0.8
CROWN = (-4.9, 4.5)  # on the left tower's roof
CROWN_SCALE = 0.7
BIRD_SCALE = 0.6


def characters():
    return [
        Character('wall', R + 'hd_wall.png', WALL, order=1, collider=box((7.0, 3.6)), components=[
            animator(A + 'wall.controller.json'), audio(S + 'thud.ogg'), component('characterTapScript')]),
        Character('carriage', R + 'hd_carriage.png', CARRIAGE_HOME, order=0, collider=box((2.3, 1.3)), components=[
                      animator(A + 'carriage.controller.json'), audio(S + 'carriage.ogg', loop=True),
                      component('HD_Carriage_Script')]),
        Character('humptyStory', position=HUMPTY_ON_WALL, components=[animator(A + 'humpty_story.controller.json')],
                  children=[Character('humpty', R + 'hd_humpty.png', order=3, collider=box((2.4, 3.2), (0, 0.4)),
                                      components=[animator(A + 'humpty.controller.json'), audio(S + 'wobble.ogg'),
                                                  component('characterTapScript')])]),
        Character('horseStory', position=HORSE_HOME, scale=HORSE_SCALE,
                  components=[animator(A + 'horse_story.controller.json')],
                  children=[Character('horse', R + 'hd_horse.png', order=3, collider=box((4.2, 3.6)),
                                      components=[animator(A + 'horse.controller.json'), audio(S + 'whinny.ogg'),
                                                  component('characterTapScript')])]),
        Character('soldierStory', position=SOLDIER_HOME, scale=SOLDIER_SCALE,
                  components=[animator(A + 'soldier_story.controller.json')],
                  children=[Character('soldier', R + 'hd_soldier.png', order=3, collider=box((1.8, 4.2)),
                                      components=[animator(A + 'soldier.controller.json'), audio(S + 'drum.ogg'),
                                                  component('character2StepTapScript')])]),
        Character('crown', R + 'hd_crown.png', CROWN, CROWN_SCALE, order=2, collider=box((2.2, 1.8)), components=[
            animator(A + 'crown.controller.json'), audio(S + 'fanfare.ogg'), component('HD_Crown_Script')]),
        Character('house_smoke', position=(CHIMNEY[0], CHIMNEY[1] + 0.95), components=[smoke()]),
        Character('chimney', R + 'hd_chimney.png', CHIMNEY, CHIMNEY_SCALE, order=2, collider=box((1.5, 2.1)), components=[
            animator(A + 'chimney.controller.json'), audio(S + 'puff.ogg'), component('HD_Chimney_Script')]),
        Character('flyingBird', R + 'hd_bird.png', (-11, 4.2), BIRD_SCALE, order=4, collider=circle(0.95), components=[
            animator(A + 'bird.controller.json'), audio(S + 'bird.ogg', loop=True),
            component('HD_Flyingbird_Script', localSpeed=1)]),
    ]


def smoke():
    """Soft puffs rising from the chimney; the chimney gives them their colour."""
    return component('ParticleSystem', looping=True, duration=2, startLifetime=2.6, startSpeed=0.9, startSize=0.7,
                     startColor=[0.93, 0.93, 0.95, 0.9], emissionRate=5, shapeAngle=14, shapeRadius=0.15,
                     gravityModifier=-0.02, sortingOrder=1,
                     sizeOverLifetime=[[0, 0.5], [1, 2.2]], colorOverLifetime=[[0, 1, 1, 1, 0.9], [1, 1, 1, 1, 0]])


def story():
    helpers = ('horseStory', 'soldierStory')
    cues = [(0, 'humptyStory', 'wobble', 'trigger'), (1, 'humptyStory', 'fallen', 'bool', True)]
    cues += [(2, h, 'helping', 'bool', True) for h in helpers]
    cues += [(3, h, 'giveUp', 'trigger') for h in helpers]
    cues += [(4, h, 'helping', 'bool', False) for h in helpers]
    cues += [(5, 'humptyStory', 'fallen', 'bool', False), (5, 'humptyStory', 'wobble', 'trigger'),
             (6, 'humptyStory', 'fallen', 'bool', True)]
    cues += [(7, h, 'helping', 'bool', True) for h in helpers]
    cues += [(8, h, 'giveUp', 'trigger') for h in helpers]
    reset = [('humptyStory', 'fallen', 'bool', False)] + [(h, 'helping', 'bool', False) for h in helpers]
    return Character('Story', components=[story_cues(cues, reset)])


def scene():
    return rhyme_scene('HumptyDumpty', 'HumptyDumpty', TITLE, 'hd_bg.png', characters(), wide=False,
                       extra=[story()] + touch_effects('#ffd43b', ([1, 0.6, 0.4, 1], [1, 0.4, 0.6, 0]), '#90caf9', [0.7, 0.5, 1, 0], '#ffffff', [1, 0.9, 0.6, 0], gravity=0.4))
