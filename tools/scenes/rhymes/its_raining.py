"""It's Raining: the scene, its characters and what they do.

Story (the lyric lines, counted from 0, the blank breaks included): "It's raining, it's
pouring, the old man is snoring" (0, 4, 8): the rain pours and he snores; "He went to bed and
bumped his head" (1, 5, 9): the rain eases, he bumps his head; "And couldn't get up in the
morning" (2, 6, 10): he turns over and sleeps on. A new play-through starts quiet.
"""
from kit import RHYMES as R, Character, animator, audio, box, circle, component, rhyme_scene, story_cues, touch_effects

TITLE = "It's Raining"
A = 'Animations/ItsRaining/'
S = 'Audio/ItsRaining/'

# Where things stand (world units); the clips use the same numbers.
CLOUD = (-4.6, 3.55)
CLOUD_SCALE = 0.9
STORM_CLOUD = (0.4, 4.05)
STORM_CLOUD_SCALE = 0.75
STAR = (-8.1, 4.5)
STAR_SCALE = 0.8
LAMP = (-3.4, -0.35)
LAMP_HEAD = (0, 1.7)   # the lamp's glass, from the post's centre
BUSH = (-1.5, -2.05)
UMBRELLA = (-6.6, -0.95)
UMBRELLA_SCALE = 0.8
OLD_MAN = (3.6, 0.2)
ZZZ = (-1.3, 1.5)      # above his head, from the bed's centre
BUMP = (-2.1, 1.0)
WINDOW = (3.6, 3.5)    # the round attic window
DOOR = (-0.39, -1.29)  # the front door; its hinge is on its left edge
DOOR_HALF_WIDTH = 0.4


def cloud(name, at, size, tapped_sprite, sound):
    return Character(name, R + 'ir_cloud.png', at, size, order=5, collider=box((4.0, 2.0), (0, 0.4)), components=[
        animator(A + name + '.controller.json'), audio(S + sound),
        component('IR_Cloud_Script', normal_Image=R + 'ir_cloud.png', Tap_Image=R + tapped_sprite)])


def characters():
    return [
        Character('star', R + 'ir_star.png', STAR, STAR_SCALE, order=1, collider=circle(0.85), components=[
            animator(A + 'star.controller.json'), audio(S + 'twinkle.ogg'), component('IR_Star_Script')],
            children=[Character('Stars', components=[sparkles()])]),
        cloud('cloud', CLOUD, CLOUD_SCALE, 'ir_cloud_tap.png', 'thunder.ogg'),
        cloud('stormCloud', STORM_CLOUD, STORM_CLOUD_SCALE, 'ir_cloud_tap.png', 'clap.ogg'),
        # High above the view and turned to point down: its drops fan out over the whole width.
        Character('rain', position=(0, 28), rotation=180, components=[animator(A + 'rain.controller.json')], children=[
            Character('Drizzle', components=[rain(60)]), Character('Downpour', components=[rain(170)])]),
        Character('window', R + 'ir_window.png', WINDOW, order=2, collider=circle(0.8), components=[
            audio(S + 'creak.ogg'), component('IR_Window_Script'), component('playAudioOnTap')]),
        Character('oldManStory', position=OLD_MAN, components=[animator(A + 'old_man_story.controller.json')], children=[
            Character('oldMan', R + 'ir_oldman.png', order=3, collider=box((5.6, 3.0), (0, -0.2)), components=[
                animator(A + 'old_man.controller.json'), audio(S + 'snore.ogg'), component('IR_OldMan_Script')]),
            Character('Zzz', R + 'ir_zzz.png', ZZZ, 1.1, order=4, color=[1, 1, 1, 0]),
            Character('Bump', R + 'ir_star.png', BUMP, 0.45, order=4, active=False)]),
        Character('door', R + 'ir_door.png', DOOR, order=2, collider=box((0.85, 2.8)), components=[
            animator(A + 'door.controller.json'), audio(S + 'door.ogg'), component('characterTapScript')]),
        Character('lampPost', R + 'ir_lamp.png', LAMP, order=3, collider=box((0.9, 4.8)), components=[
            animator(A + 'lamp.controller.json'), audio(S + 'ding.ogg'), component('characterTapScript')],
            children=[Character('light', R + 'ir_light.png', LAMP_HEAD, 0.8, order=4, components=[
                animator(A + 'light.controller.json'), component('IR_Light_Script')])]),
        Character('bush', R + 'ir_bush.png', BUSH, order=4, collider=box((2.8, 1.5)), components=[
            animator(A + 'bush.controller.json'), audio(S + 'rustle.ogg'), component('characterTapScript'),
            component('IR_Bush_Script', light='lampPost/light')]),
        Character('umbrella', R + 'ir_umbrella.png', UMBRELLA, UMBRELLA_SCALE, order=3, collider=box((3.4, 4.0)),
                  components=[animator(A + 'umbrella.controller.json'), audio(S + 'whoosh.ogg'),
                              component('character2StepTapScript')]),
    ]


def rain(rate):
    """Drops falling over the whole view, behind the characters."""
    return component('ParticleSystem', looping=True, duration=1, startLifetime=2.8, startSpeed=14, startSize=0.3,
                     startColor=[0.75, 0.85, 1, 0.85], emissionRate=rate, shapeAngle=40, shapeRadius=0,
                     gravityModifier=0.3, sprite=R + 'ir_raindrop.png', sortingOrder=2, startRotation=180)


def sparkles():
    """The star's burst of twinkles; switched on by its tap clip (the star stops it at creation)."""
    return component('ParticleSystem', enabled=False, looping=False, duration=1.2, startLifetime=1.0, startSpeed=2.6,
                     startSize=0.45, startColor='#fff59d', emissionRate=0, bursts=[{'time': 0, 'count': 16}],
                     shapeAngle=360, shapeRadius=0.2, gravityModifier=0.15, sprite=R + 'ir_sparkle.png',
                     sortingOrder=6, sizeOverLifetime=[[0, 1], [1, 0.2]],
                     colorOverLifetime=[[0, 1, 1, 1, 1], [1, 1, 1, 1, 0]])


def story():
    cues = []
    for verse in range(3):
        first = verse * 4
        cues += [(first, 'rain', 'pouring', 'bool', True), (first, 'oldManStory', 'snoring', 'bool', True),
                 (first + 1, 'rain', 'pouring', 'bool', False), (first + 1, 'oldManStory', 'bump', 'trigger'),
                 (first + 2, 'oldManStory', 'morning', 'trigger')]
    reset = [('rain', 'pouring', 'bool', False), ('oldManStory', 'snoring', 'bool', False)]
    return Character('Story', components=[story_cues(cues, reset)])


def scene():
    return rhyme_scene('ItsRainingScene', 'ItsRaining', TITLE, 'ir_bg.png', characters(), wide=False,
                       sides=('ir_bg_left.png', 'ir_bg_right.png'),
                       extra=[story()] + touch_effects('#90caf9', ([0.7, 0.9, 1, 1], [0.5, 0.7, 1, 0]), '#fff59d', [1, 0.9, 0.5, 0], '#e3f2fd', [0.6, 0.75, 1, 0]))
