"""Baa Baa Black Sheep: the scene, its characters and what they do."""
from kit import RHYMES as R, Character, rhyme_scene

TITLE = 'Baa Baa Black Sheep'


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('Sheep', R + 'bbs_sheep.png', (-3.6, -1.15), order=3),
        Character('Bag', R + 'bbs_bag.png', (0.3, -1.75), order=3),
        Character('Bag 2', R + 'bbs_bag.png', (1.9, -1.8), order=3),
        Character('Bag 3', R + 'bbs_bag.png', (3.5, -1.75), order=3),
        Character('Boy', R + 'bbs_boy.png', (6.3, -1.05), order=3),
        Character('Dame', R + 'bbs_dame.png', (-7.4, -0.75), order=3),
    ]


def scene():
    return rhyme_scene('BabaBlackSheep', 'BabaBlackSheep', TITLE, 'bbs_bg.png', characters(), wide=False)
