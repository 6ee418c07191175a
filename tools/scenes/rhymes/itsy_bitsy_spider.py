"""Itsy Bitsy Spider: the scene, its characters and what they do.

Story (the lyric lines, counted from 0, the blank break is 4): "climbed up the water spout"
(0, 5): the spider climbs; "Down came the rain" (1, 6): the cloud moves over the spout, the
rain starts and the spider is washed down; "Out came the sun" (2, 7): the rain stops, the cloud
drifts back and the sun shines; "climbed up the spout again" (3, 8): the spider climbs again.
"""
from kit import (RHYMES as R, Character, animator, audio, box, circle, component, rhyme_scene, story_cues,
                 touch_effects)

TITLE = 'Itsy Bitsy Spider'
A = 'Animations/ItsyBitsySpider/'
S = 'Audio/ItsyBitsySpider/'

# Where things stand (world units); the clips use the same numbers.
SUN = (-14.0, 3.3)
CLOUD = (-7.2, 3.6)           # at rest; over the spout while it rains
CLOUD_RAINING = (-4.4, 3.9)
SPOUT_X = -4.2
SPIDER_BOTTOM = -1.25
SPIDER_TOP = 1.9
SPIDER_SCALE = 0.6
FLOWER = (2.0, -0.7)
FLOWER_HEAD = (0, 0.84)       # from the flower's centre
DRAGONFLIES = (5.8, 2.6)
DRAGONFLY2 = (2.0, -0.8)      # from the group
DRAGONFLY_HOME = (-1.4, 2.7)  # in the first view; it flies off to the top left
DRAGONFLY_SPEED = 1.5         # the outbound leg is over about 14 s after the scene starts
POND = (10.3, -2.55)
FISH = (10.3, -2.3)
FISH_SCALE = 0.7
CAN = (14.4, -2.05)
CAN_SCALE = 0.9
CAN_ROSE = (1.06, 0.56)       # the spout's rose, from the can's centre


def rain():
    """Drops falling from under the cloud."""
    return component('ParticleSystem', playOnAwake=False, looping=True, duration=1, startLifetime=1.1, startSpeed=9, startSize=0.28,
                     startColor=[0.75, 0.85, 1, 0.9], emissionRate=80, shapeAngle=22, shapeRadius=1.7,
                     gravityModifier=0.4, sprite=R + 'ir_raindrop.png', sortingOrder=4, startRotation=180)


def water_drops():
    return component('ParticleSystem', playOnAwake=False, looping=True, duration=1, startLifetime=0.7, startSpeed=3.2, startSize=0.2,
                     startColor=[0.7, 0.85, 1, 0.95], emissionRate=45, shapeAngle=25, shapeRadius=0.15,
                     gravityModifier=0.6, sprite=R + 'ir_raindrop.png', sortingOrder=6)


def fish_water():
    return component('ParticleSystem', playOnAwake=False, looping=True, duration=0.4, startLifetime=0.8, startSpeed=4.2, startSize=0.24,
                     startColor=[0.65, 0.85, 1, 0.95], emissionRate=60, shapeAngle=35, shapeRadius=0.5,
                     gravityModifier=0.9, sprite=R + 'ir_raindrop.png', sortingOrder=5)


def petals():
    return component('ParticleSystem', playOnAwake=False, looping=True, duration=0.5, startLifetime=1.4, startSpeed=2.4, startSize=0.3,
                     startColor='#ffca28', emissionRate=20, shapeAngle=360, shapeRadius=0.5, gravityModifier=0.15,
                     sprite=R + 'ibs_petal.png', sortingOrder=6, colorOverLifetime=[[0, 1, 1, 1, 1], [1, 1, 1, 1, 0]])


def dragonfly(name, at, scale):
    return Character(name, R + 'ibs_dragonfly.png', at, scale, order=6, tag='dragonfly', collider=box((2.0, 1.3)),
                     components=[animator(A + name + '.controller.json'), audio(S + 'buzz.ogg'),
                                 component('IBS_DragonFly')])


def characters():
    return [
        Character('sunStory', position=SUN, components=[animator(A + 'sun_story.controller.json')], children=[
            Character('sun', R + 'ibs_sun.png', order=2, collider=circle(1.5), components=[
                animator(A + 'sun.controller.json'), audio(S + 'shine.ogg'), component('characterTapScript')])]),
        Character('spiderStory', position=(SPOUT_X, SPIDER_BOTTOM),
                  components=[animator(A + 'spider_story.controller.json')], children=[
            Character('spider', R + 'ibs_spider.png', scale=SPIDER_SCALE, order=4, collider=circle(1.0), components=[
                animator(A + 'spider.controller.json'), audio(S + 'shower.ogg'), component('IBS_Spider3_Script'),
                component('playAudioOnTap')])]),
        Character('cloudStory', position=CLOUD, components=[animator(A + 'cloud_story.controller.json')], children=[
            Character('cloud', R + 'ibs_cloud.png', order=3, collider=box((3.6, 1.9)), components=[
                animator(A + 'cloud.controller.json'), audio(S + 'puff.ogg'), component('characterTapScript')]),
            # The rain falls from under the cloud; the story starts and stops it with its sound.
            Character('rain', position=(0, -0.5), components=[
                animator(A + 'rain.controller.json'), audio(S + 'rain.ogg', loop=True), component('RainManager')],
                children=[Character('Rain', rotation=180, components=[rain()])])]),
        Character('flower', R + 'ibs_flower.png', FLOWER, order=3, collider=box((1.7, 3.3)), components=[
            animator(A + 'flower.controller.json'), audio(S + 'bloom.ogg'), component('IBS_Flower_Script'),
            component('playAudioOnTap')], children=[Character('Flowers', position=FLOWER_HEAD, components=[petals()])]),
        Character('dragonflies', position=DRAGONFLIES, children=[
            dragonfly('dragonfly', (0, 0), None), dragonfly('dragonfly2', DRAGONFLY2, 0.8)]),
        Character('dragonflyHome', position=DRAGONFLY_HOME),
        Character('flyingDragonfly', R + 'ibs_dragonfly.png', DRAGONFLY_HOME, 0.9, order=6, collider=box((2.0, 1.3)),
                  components=[audio(S + 'buzz.ogg'), component('playAudioOnTap'),
                              component('IBS_Dragonfly_Script', startMarker='dragonflyHome',
                                        speed=DRAGONFLY_SPEED)]),
        Character('FishWater', position=POND, components=[fish_water()]),
        Character('fish', R + 'ibs_fish.png', FISH, FISH_SCALE, order=4, collider=box((2.0, 1.3)), components=[
            animator(A + 'fish.controller.json'), audio(S + 'splash.ogg'), component('IBS_Fish_Script'),
            component('playAudioOnTap')]),
        Character('wateringCan', R + 'ibs_wateringcan.png', CAN, CAN_SCALE, order=4, collider=box((2.5, 1.8)),
                  components=[animator(A + 'watering_can.controller.json'), audio(S + 'sprinkle.ogg'),
                              component('IBS_Watercan_Script'), component('playAudioOnTap')],
                  children=[Character('WaterDrops', position=CAN_ROSE, rotation=-55, components=[water_drops()])]),
    ]


def story():
    cues = []
    for first in (0, 5):
        cues += [(first, 'spiderStory', 'climb', 'trigger'),
                 (first + 1, 'rain', 'raining', 'bool', True), (first + 1, 'cloudStory', 'raining', 'bool', True),
                 (first + 1, 'sunStory', 'out', 'bool', False), (first + 1, 'spiderStory', 'washed', 'trigger'),
                 (first + 2, 'rain', 'raining', 'bool', False), (first + 2, 'cloudStory', 'raining', 'bool', False),
                 (first + 2, 'sunStory', 'out', 'bool', True),
                 (first + 3, 'spiderStory', 'climb', 'trigger')]
    reset = [('rain', 'raining', 'bool', False), ('cloudStory', 'raining', 'bool', False),
             ('sunStory', 'out', 'bool', True)]
    return Character('Story', components=[story_cues(cues, reset)])


def scene():
    return rhyme_scene('ItsyBitsySpider', 'ItsyBitsySpider', TITLE, 'ibs_bg.png', characters(), wide=True,
                       extra=[story()] + touch_effects('#b39ddb', ([0.8, 0.7, 1, 1], [0.6, 0.8, 1, 0]), '#ffe082',
                                                       [1, 0.9, 0.5, 0], '#ede7f6', [0.7, 0.6, 1, 0]))
