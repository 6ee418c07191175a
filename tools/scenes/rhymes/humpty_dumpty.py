"""Humpty Dumpty: the scene, its characters and what they do."""
from kit import RHYMES as R, Character, rhyme_scene

TITLE = 'Humpty Dumpty'


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('Wall', R + 'hd_wall.png', (0, -0.95), order=1),
        Character('Humpty', R + 'hd_humpty.png', (0, 2.05), order=3),
        Character('Horse', R + 'hd_horse.png', (-6.2, -0.85), order=3),
        Character('Soldier', R + 'hd_soldier.png', (6.2, -0.65), order=3),
    ]


def scene():
    return rhyme_scene('HumptyDumpty', 'HumptyDumpty', TITLE, 'hd_bg.png', characters(), wide=False)
