"""Jack and Jill: the scene, its characters and what they do."""
from kit import RHYMES as R, Character, rhyme_scene

TITLE = 'Jack and Jill'


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('Well', R + 'jaj_well.png', (8.3, 3.2), order=1),
        Character('Jack', R + 'jaj_jack.png', (-12.8, -0.85), order=3),
        Character('Jill', R + 'jaj_jill.png', (-10.4, -0.85), order=3),
        Character('Pail', R + 'jaj_pail.png', (-11.6, -2.0), order=4),
    ]


def scene():
    return rhyme_scene('JackAndJill', 'JackAndJill', TITLE, 'jaj_bg.png', characters(), wide=True)
