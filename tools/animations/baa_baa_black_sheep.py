"""Baa Baa Black Sheep's clips and controllers: the tap reactions, the wife's seed-scattering
reaction, and the three bags' story (they hop when the bags are counted, go one by one to the
master, the dame and the little boy, and come back full when the sheep is asked again)."""
import os
import sys

from anim_kit import (Folder, clip, controller, event, opacity, parameter, position, rotation, scale, state, still,
                      transition, when)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes"))
from rhymes import baa_baa_black_sheep as layout  # noqa: E402


def bag_story(f, i, home, to, delay, child):
    """Idle at the pile; "full": a hop; "given" true: after delay, an arc to the recipient,
    staying there; "given" false: fades out there and pops up full at the pile again."""
    hx, hy = home
    tx, ty = to
    name = "bag%d" % i
    rest = f.add(name + "_rest.clip.json", clip(1.0, position([(0, home)]), opacity([(0, 1)], child)))
    hop = f.add(name + "_hop.clip.json", clip(0.5 + 0.25 * i, position([(0, home), (0.25 * i, home),
                                                                       (0.25 * i + 0.25, (hx, hy + 0.8)),
                                                                       (0.25 * i + 0.5, home)])))
    mid = ((hx + tx) / 2, max(hy, ty) + 2.2)
    give = f.add(name + "_give.clip.json", clip(delay + 1.2, position([(0, home), (delay, home), (delay + 0.6, mid),
                                                                       (delay + 1.2, to)])))
    given = f.add(name + "_given.clip.json", clip(1.0, position([(0, to)]), opacity([(0, 1)], child)))
    back = f.add(name + "_back.clip.json", clip(1.2, position([(0, to), (0.5, to), (0.51, home)]),
                                                opacity([(0, 1), (0.5, 0), (0.8, 0), (1.2, 1)], child),
                                                scale([(0, 1), (0.8, 0.6), (1.05, 1.1), (1.2, 1)], child)))
    f.add(name + ".controller.json", controller(
        [parameter("full", "trigger"), parameter("given")], "Rest", [
            state("Rest", rest, loop=True), state("Hop", hop), state("Give", give), state("Given", given, loop=True),
            state("Back", back)], [
            transition("Rest", "Hop", when("full")),
            transition("Hop", "Rest", exit_time=1),
            transition("Rest", "Give", when("given")),
            transition("Hop", "Give", when("given")),
            transition("Give", "Given", exit_time=1),
            transition("Given", "Back", when("given", "false")),
            transition("Give", "Back", when("given", "false")),
            transition("Back", "Rest", exit_time=1)]))


def wife(f):
    """She dips to her basket and casts the seed; the clip starts the effect, its end stops it."""
    tap = clip(2.4, rotation([(0, 0), (0.3, -6), (0.6, 4), (1.0, -6), (1.4, 4), (1.8, -4), (2.4, 0)]),
               scale([(0, 1), (0.3, (1.02, 0.96)), (0.6, 1), (1.0, (1.02, 0.96)), (1.4, 1)]),
               events=[event(0.3, "startParticleEffect"), event(2.4, "characterAnimationFinished")])
    f.tap_reaction("wife", tap)


def folder():
    f = Folder("BabaBlackSheep")
    for i, (home, to, delay) in enumerate(zip(layout.BAG_HOMES, layout.BAG_RECIPIENTS, layout.BAG_DELAYS), 1):
        bag_story(f, i, home, to, delay, layout.bag_name(i))
    wife(f)
    s = layout.MASTER_SCALE
    f.tap_reaction("sheep", clip(1.2, scale([(0, 1), (0.2, (1.08, 0.92)), (0.45, (0.95, 1.07)), (0.7, (1.05, 0.95)),
                                             (1.2, 1)]),
                                 rotation([(0, 0), (0.3, 5), (0.6, -5), (0.9, 3), (1.2, 0)])))
    f.tap_reaction("bag", clip(0.7, scale([(0, 1), (0.15, (1.15, 0.8)), (0.4, (0.92, 1.1)), (0.7, 1)])))
    f.tap_reaction("master", clip(1.0, rotation([(0, 0), (0.25, -8), (0.5, 0), (0.75, -8), (1.0, 0)]),
                                  scale([(0, s), (0.25, s * 1.04), (1.0, s)])))
    f.tap_reaction("dame", clip(1.4, rotation([(0, 0), (0.35, 8), (0.7, -8), (1.05, 5), (1.4, 0)]),
                                scale([(0, 1), (0.35, (0.97, 1.04)), (0.7, (1.03, 0.97)), (1.4, 1)])))
    f.tap_reaction("boy", clip(1.0, scale([(0, 1), (0.15, (1.1, 0.88)), (0.45, (0.95, 1.1)), (0.75, (1.06, 0.94)),
                                           (1.0, 1)]),
                               rotation([(0, 0), (0.45, -10), (1.0, 0)])))
    f.tap_reaction("sun", clip(1.6, rotation([(0, 0), (1.6, -360)]), scale([(0, 1), (0.4, 1.25), (1.2, 1.2), (1.6, 1)])))
    f.tap_reaction("barn", clip(0.9, scale([(0, 1), (0.15, (1.03, 0.97)), (0.4, (0.98, 1.03)), (0.9, 1)])))
    return f
