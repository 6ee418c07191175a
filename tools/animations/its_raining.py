"""It's Raining's clips and controllers: the tap reactions, the lamp's light, the clouds'
drift, the rain and the old man's night (snoring, the bump, sleeping on in the morning)."""
import os
import sys

from anim_kit import (Folder, active, clip, controller, curve, event, opacity, parameter, position, rotation, scale,
                      state, still, transition, when)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes"))
from rhymes import its_raining as layout  # noqa: E402

TAP = [parameter("characterTapped"), parameter("characterAnimFinished"), parameter("characterReversed")]


def drift(f, name, at, dx, seconds):
    x, y = at
    loop = f.add(name + "_drift.clip.json", clip(seconds, position([(0, (x, y)), (seconds / 2, (x + dx, y + 0.1)),
                                                                     (seconds, (x, y))])))
    f.add(name + ".controller.json", controller([], "Drift", [state("Drift", loop, loop=True)], []))


def light(f):
    """Dim until the bush is tapped; then it flares and fades back, and says so at the end."""
    s = 0.8
    off = f.add("light_off.clip.json", clip(1.0, opacity([(0, 0.25)]), scale([(0, s)])))
    glow = f.add("light_glow.clip.json", clip(2.0, opacity([(0, 0.25), (0.3, 1), (1.5, 1), (2.0, 0.25)]),
                                              scale([(0, s), (0.3, s * 1.4), (0.6, s * 1.2), (0.9, s * 1.4),
                                                     (1.5, s * 1.3), (2.0, s)]),
                                              events=[event(2.0, "stopLigntAnimation")]))
    f.add("light.controller.json", controller(TAP, "Off", [state("Off", off, loop=True), state("Glow", glow)], [
        transition("Off", "Glow", when("characterTapped")),
        transition("Glow", "Off", when("characterAnimFinished"))]))


def star(f):
    s = layout.STAR_SCALE
    idle = clip(1.6, scale([(0, s), (0.8, s * 1.1), (1.6, s)]))
    # The burst restarts each tap: its effect is switched off and on again.
    tap = clip(1.2, rotation([(0, 0), (1.2, 360)]), scale([(0, s), (0.3, s * 1.4), (0.9, s * 1.3), (1.2, s)]),
               [curve("rendererEnabled", [(0, False), (0.05, True)], "Stars", step=True)])
    f.tap_reaction("star", tap, idle)


def old_man(f):
    # A tap: a big snore that lifts the blanket.
    f.tap_reaction("old_man", clip(2.4, scale([(0, 1), (0.5, (1.02, 1.08)), (0.9, (0.99, 0.97)), (1.7, (1.02, 1.08)),
                                                (2.4, 1)])))
    at = layout.OLD_MAN
    zx, zy = layout.ZZZ
    hidden = [curve("color.a", [(0, 0)], "Zzz")]
    sleep = f.add("old_man_sleep.clip.json", clip(1.0, position([(0, at)]), rotation([(0, 0)]), hidden,
                                                  active([(0, False)], "Bump")))
    zzz = [curve("color.a", [(0, 0), (0.6, 1), (1.8, 1), (2.4, 0)], "Zzz"),
           curve("position.y", [(0, zy - 0.3), (2.4, zy + 0.4)], "Zzz"),
           curve("position.x", [(0, zx), (1.2, zx + 0.15), (2.4, zx)], "Zzz")]
    snore = f.add("old_man_snore.clip.json", clip(2.4, position([(0, at)]), rotation([(0, 0)]), zzz,
                                                  active([(0, False)], "Bump")))
    bump = f.add("old_man_bump.clip.json", clip(1.8, position([(0, at), (0.3, (at[0], at[1] + 0.35)), (0.45, at),
                                                               (0.6, (at[0], at[1] + 0.1)), (0.75, at)]),
                                                rotation([(0, 0), (0.3, -4), (0.45, 2), (0.75, 0)]), hidden,
                                                active([(0, False), (0.4, True), (1.6, False)], "Bump"),
                                                [curve("rotation", [(0.4, 0), (1.6, 300)], "Bump")]))
    morning = f.add("old_man_morning.clip.json", clip(3.0, position([(0, at)]),
                                                      rotation([(0, 0), (0.6, 3), (1.2, -2), (1.8, 0)]), zzz,
                                                      active([(0, False)], "Bump")))
    f.add("old_man_story.controller.json", controller(
        [parameter("snoring"), parameter("bump", "trigger"), parameter("morning", "trigger")], "Sleep", [
            state("Sleep", sleep, loop=True), state("Snore", snore, loop=True), state("Bump", bump),
            state("Morning", morning)], [
            transition("Sleep", "Bump", when("bump")),
            transition("Snore", "Bump", when("bump")),
            transition("Sleep", "Morning", when("morning")),
            transition("Snore", "Morning", when("morning")),
            transition("Sleep", "Snore", when("snoring")),
            transition("Snore", "Sleep", when("snoring", "false")),
            transition("Bump", "Snore", exit_time=1),
            transition("Morning", "Snore", exit_time=1)]))


def rain(f):
    dry = f.add("rain_drizzle.clip.json", clip(1.0, active([(0, False)], "Downpour")))
    pour = f.add("rain_pour.clip.json", clip(1.0, active([(0, True)], "Downpour")))
    f.add("rain.controller.json", controller([parameter("pouring")], "Drizzle", [
        state("Drizzle", dry, loop=True), state("Pour", pour, loop=True)], [
        transition("Drizzle", "Pour", when("pouring")), transition("Pour", "Drizzle", when("pouring", "false"))]))


def umbrella(f):
    """Two steps: a twirl round, then a hop with a bounce."""
    s = layout.UMBRELLA_SCALE
    x, y = layout.UMBRELLA
    twirl = f.add("umbrella_twirl.clip.json", clip(1.0, rotation([(0, 0), (1.0, 360)]),
                                                   events=[event(1.0, "characterAnimation1Finished")]))
    hop = f.add("umbrella_hop.clip.json", clip(1.1, position([(0, (x, y)), (0.4, (x, y + 1.2)), (0.75, (x, y)),
                                                             (0.9, (x, y + 0.2)), (1.1, (x, y))]),
                                               scale([(0, s), (0.75, (s * 1.1, s * 0.85)), (0.9, s), (1.1, s)]),
                                               events=[event(1.1, "characterAnimation2Finished")]))
    f.add("umbrella.controller.json", controller(TAP, "Rest", [
        state("Rest", f.add("umbrella_rest.clip.json", still()), loop=True), state("Twirl", twirl), state("Hop", hop)], [
        transition("Rest", "Twirl", when("characterTapped"), when("characterReversed", "false")),
        transition("Rest", "Hop", when("characterTapped"), when("characterReversed")),
        transition("Twirl", "Rest", when("characterAnimFinished")),
        transition("Hop", "Rest", when("characterAnimFinished"))]))


def folder():
    f = Folder("ItsRaining")
    drift(f, "cloud", layout.CLOUD, 0.6, 9.0)
    drift(f, "stormCloud", layout.STORM_CLOUD, -0.5, 7.0)
    light(f)
    star(f)
    old_man(f)
    rain(f)
    umbrella(f)
    # The door swings open on its left hinge, stays a moment and closes.
    x, y = layout.DOOR
    hinge = x - layout.DOOR_HALF_WIDTH
    keys = [(0, 1), (0.35, 0.15), (1.3, 0.15), (1.7, 1)]
    f.tap_reaction("door", clip(1.7, [curve("scale.x", keys)],
                                [curve("position.x", [(t, hinge + layout.DOOR_HALF_WIDTH * k) for t, k in keys])]))
    f.tap_reaction("lamp", clip(1.0, rotation([(0, 0), (0.2, 5), (0.45, -5), (0.7, 3), (1.0, 0)])))
    f.tap_reaction("bush", clip(0.8, rotation([(0, 0), (0.15, 4), (0.3, -4), (0.45, 3), (0.6, -2), (0.8, 0)]),
                                scale([(0, 1), (0.2, (1.06, 0.95)), (0.5, (0.97, 1.04)), (0.8, 1)])))
    return f
