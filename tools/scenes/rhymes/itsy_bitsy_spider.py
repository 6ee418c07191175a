"""Itsy Bitsy Spider: the scene, its characters and what they do."""
from kit import RHYMES as R, Character, rhyme_scene

TITLE = 'Itsy Bitsy Spider'


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('Sun', R + 'ibs_sun.png', (-14.0, 3.3), order=2),
        Character('Cloud', R + 'ibs_cloud.png', (-8.0, 3.4), order=2),
        Character('Spider', R + 'ibs_spider.png', (-4.2, -1.0), order=3),
    ]


def scene():
    return rhyme_scene('ItsyBitsySpider', 'ItsyBitsySpider', TITLE, 'ibs_bg.png', characters(), wide=True)
