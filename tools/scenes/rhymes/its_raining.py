"""It's Raining: the scene, its characters and what they do."""
from kit import RHYMES as R, Character, rhyme_scene

TITLE = "It's Raining"


def characters():
    # Characters stand on the band above the lyrics box (world y -2.85 and up).
    return [
        Character('Cloud', R + 'ir_cloud.png', (-4.5, 3.3), order=2),
        Character('Cloud 1', R + 'ir_cloud.png', (0.5, 3.9), order=2),
        Character('Oldman', R + 'ir_oldman.png', (3.6, 0.2), order=3),
        Character('Umbrella', R + 'ir_umbrella.png', (-5.0, -0.75), order=3),
    ]


def scene():
    return rhyme_scene('ItsRainingScene', 'ItsRaining', TITLE, 'ir_bg.png', characters(), wide=False)
