"""Humpty Dumpty's clips and controllers: the tap reactions, the carriage's run, the bird's
flight and the story (Humpty's fall, the helpers coming and going)."""
import os
import sys

from anim_kit import (Folder, clip, controller, curve, event, parameter, position, rotation, scale, state, still,
                      transition, when)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes"))
from rhymes import humpty_dumpty as layout  # noqa: E402

TAP = [parameter("characterTapped"), parameter("characterAnimFinished"), parameter("characterReversed")]
R = "Sprites/Rhymes/"


def carriage(f):
    """Out along the road to the far end and back (mirrored by the carriage on the way back).
    Each leg: a check point half way, the leg's end operation at its end."""
    x0, y0 = layout.CARRIAGE_HOME
    x1 = layout.CARRIAGE_FAR
    leg = 4.0

    def drive(a, b):
        keys = [(i * leg / 8, (a + (b - a) * i / 8, y0 + (0.06 if i % 2 else 0))) for i in range(9)]
        return position(keys) + rotation([(i * leg / 8, 2 if i % 2 else -1) for i in range(9)])

    out = f.add("carriage_out.clip.json", clip(leg, drive(x0, x1), events=[
        event(leg / 2, "backcalled"), event(leg, "characterAnimation1Finished")]))
    back = f.add("carriage_back.clip.json", clip(leg, drive(x1, x0), events=[
        event(leg / 2, "backcalled"), event(leg, "characterAnimation2Finished"), event(leg, "Finished")]))
    rest = f.add("carriage_rest.clip.json", clip(1.0, position([(0, (x0, y0))]) + rotation([(0, 0)])))
    f.add("carriage.controller.json", controller(TAP, "Rest", [
        state("Rest", rest, loop=True), state("Out", out), state("Back", back)], [
        transition("Rest", "Out", when("characterTapped"), when("characterReversed", "false")),
        transition("Out", "Back", when("characterReversed")),
        transition("Back", "Rest", when("characterTapped", "false"))]))


def bird(f):
    """Across the sky left to right, then back right to left facing the other way, flapping."""
    s = layout.BIRD_SCALE
    length = 16.0
    keys = [(0, (-11, 4.2)), (2, (-6.5, 4.6)), (4, (-2, 4.1)), (6, (2.5, 4.6)), (8, (11, 4.2)),
            (10, (6.5, 3.5)), (12, (2, 3.9)), (14, (-2.5, 3.4)), (16, (-11, 3.8))]
    flap = [(i * 0.18, R + ("hd_bird_flap.png" if i % 2 else "hd_bird.png")) for i in range(int(length / 0.18) + 1)]
    fly = f.add("bird_fly.clip.json", clip(length, position(keys), [curve("scale.x", [(0, s), (7.99, s), (8, -s),
                                                                                    (15.99, -s), (16, s)])],
                                          [curve("sprite", flap, step=True)]))
    f.add("bird.controller.json", controller([], "Fly", [state("Fly", fly, loop=True)], []))


def humpty(f):
    # A tap: he wobbles on his seat (the same on the wall and on the ground).
    f.tap_reaction("humpty", clip(1.0, rotation([(0, 0), (0.2, 12), (0.45, -12), (0.7, 8), (0.85, -4), (1.0, 0)]),
                                  scale([(0, 1), (0.2, (1.06, 0.95)), (0.5, (0.96, 1.05)), (1.0, 1)])))
    on = layout.HUMPTY_ON_WALL
    down = layout.HUMPTY_FALLEN
    cracked = [curve("sprite", [(0, R + "hd_humpty.png"), (1.0, R + "hd_humpty_cracked.png")], "humpty", step=True)]
    whole = [curve("sprite", [(0, R + "hd_humpty.png")], "humpty", step=True)]
    sit = f.add("humpty_sit.clip.json", clip(1.0, position([(0, on)]), rotation([(0, 0)]), whole))
    wobble = f.add("humpty_wobble.clip.json", clip(1.6, position([(0, on)]), rotation(
        [(0, 0), (0.3, 7), (0.7, -7), (1.1, 5), (1.6, 0)]), whole))
    fall = f.add("humpty_fall.clip.json", clip(1.6, position(
        [(0, on), (0.35, (on[0] - 0.3, on[1] + 0.25)), (0.6, (on[0] - 1.0, on[1] + 0.3)), (1.0, down),
         (1.15, (down[0], down[1] + 0.25)), (1.3, down)]),
        rotation([(0, 0), (0.3, 15), (1.0, 85), (1.15, 80), (1.3, 88)]), cracked))
    fallen = f.add("humpty_fallen.clip.json", clip(2.0, position([(0, down)]), rotation([(0, 88), (1, 84), (2, 88)]),
                                                   [curve("sprite", [(0, R + "hd_humpty_cracked.png")], "humpty", step=True)]))
    climb = f.add("humpty_climb.clip.json", clip(1.2, position(
        [(0, down), (0.5, (down[0] + 0.4, on[1] + 1.2)), (1.0, (on[0], on[1] + 0.3)), (1.2, on)]),
        rotation([(0, 88), (0.6, -20), (1.2, 0)]), whole))
    f.add("humpty_story.controller.json", controller(
        [parameter("fallen"), parameter("wobble", "trigger")], "Sit", [
            state("Sit", sit, loop=True), state("Wobble", wobble), state("Fall", fall),
            state("Fallen", fallen, loop=True), state("Climb", climb)], [
            transition("Sit", "Fall", when("fallen")),
            transition("Wobble", "Fall", when("fallen")),
            transition("Sit", "Wobble", when("wobble")),
            transition("Wobble", "Sit", exit_time=1),
            transition("Fall", "Fallen", exit_time=1),
            transition("Fallen", "Climb", when("fallen", "false")),
            transition("Climb", "Sit", exit_time=1)]))


def helper(f, name, home, helping, size, facing_flip):
    """name_story: Home -> (helping) Come -> Help; (giveUp) Shake; (not helping) Go -> Home."""
    hx, hy = home
    tx, ty = helping
    steps = 8
    walk = 1.8

    def go(a, b, flip):
        keys = [(i * walk / steps, (a[0] + (b[0] - a[0]) * i / steps, a[1] + (0.2 if i % 2 else 0)))
                for i in range(steps + 1)]
        return position(keys), [curve("scale.x", [(0, -size if flip else size)])]

    home_clip = f.add(name + "_home.clip.json", clip(1.0, position([(0, home)]), [curve("scale.x", [(0, size)])]))
    come = f.add(name + "_come.clip.json", clip(walk, *go(home, helping, False)))
    help_clip = f.add(name + "_help.clip.json", clip(1.2, position([(0, (tx, ty)), (0.6, (tx, ty + 0.08)), (1.2, (tx, ty))]),
                                                    [curve("scale.x", [(0, size)])]))
    shake = f.add(name + "_shake.clip.json", clip(1.6, position([(0, (tx, ty))]), rotation(
        [(0, 0), (0.2, 6), (0.4, -6), (0.6, 6), (0.8, -6), (1.0, 4), (1.2, -4), (1.6, 0)])))
    back = f.add(name + "_go.clip.json", clip(walk, *go(helping, home, facing_flip)))
    f.add(name + "_story.controller.json", controller(
        [parameter("helping"), parameter("giveUp", "trigger")], "Home", [
            state("Home", home_clip, loop=True), state("Come", come), state("Help", help_clip, loop=True),
            state("Shake", shake), state("Go", back)], [
            transition("Home", "Come", when("helping")),
            transition("Come", "Help", exit_time=1),
            transition("Help", "Shake", when("giveUp")),
            transition("Shake", "Help", exit_time=1),
            transition("Help", "Go", when("helping", "false")),
            transition("Shake", "Go", when("helping", "false")),
            transition("Go", "Home", exit_time=1)]))


def horse(f):
    f.tap_reaction("horse", clip(1.2, rotation([(0, 0), (0.3, 14), (0.8, 14), (1.2, 0)]),
                                 position([(0, (0, 0)), (0.3, (-0.2, 0.5)), (0.8, (-0.2, 0.5)), (1.2, (0, 0))])))
    helper(f, "horse", layout.HORSE_HOME, layout.HORSE_HELPING, layout.HORSE_SCALE, True)


def soldier(f):
    """Two steps: a salute (a stiff hop), then marching on the spot."""
    salute = f.add("soldier_salute.clip.json", clip(1.0, position([(0, (0, 0)), (0.2, (0, 0.4)), (0.5, (0, 0)), (1.0, (0, 0))]),
                                                    scale([(0, 1), (0.5, (1.08, 0.92)), (0.7, 1)]),
                                                    events=[event(1.0, "characterAnimation1Finished")]))
    march = f.add("soldier_march.clip.json", clip(1.6, rotation([(i * 0.2, (5 if i % 2 else -5) if 0 < i < 8 else 0)
                                                                 for i in range(9)]),
                                                  position([(i * 0.2, (0, 0.15 if i % 2 else 0)) for i in range(9)]),
                                                  events=[event(1.6, "characterAnimation2Finished")]))
    f.add("soldier.controller.json", controller(TAP, "Rest", [
        state("Rest", f.add("soldier_rest.clip.json", still()), loop=True), state("Salute", salute),
        state("March", march)], [
        transition("Rest", "Salute", when("characterTapped"), when("characterReversed", "false")),
        transition("Rest", "March", when("characterTapped"), when("characterReversed")),
        transition("Salute", "Rest", when("characterAnimFinished")),
        transition("March", "Rest", when("characterAnimFinished"))]))
    helper(f, "soldier", layout.SOLDIER_HOME, layout.SOLDIER_HELPING, layout.SOLDIER_SCALE, False)


def folder():
    f = Folder("HumptyDumpty")
    carriage(f)
    bird(f)
    humpty(f)
    horse(f)
    soldier(f)
    wx, wy = layout.WALL
    f.tap_reaction("wall", clip(0.6, position([(0, (wx, wy)), (0.1, (wx + 0.06, wy)), (0.2, (wx - 0.06, wy)),
                                               (0.3, (wx + 0.04, wy)), (0.4, (wx - 0.03, wy)), (0.6, (wx, wy))])))
    s = layout.CHIMNEY_SCALE
    f.tap_reaction("chimney", clip(0.8, scale([(0, s), (0.15, (s * 1.1, s * 0.85)), (0.4, (s * 0.92, s * 1.12)),
                                               (0.8, s)])))
    c = layout.CROWN_SCALE
    x, y = layout.CROWN
    # It lifts off the tower, grows and spins, and settles back.
    f.tap_reaction("crown", clip(1.4, scale([(0, c), (0.3, c * 1.35), (1.1, c * 1.35), (1.4, c)]),
                                 rotation([(0, 0), (0.4, -12), (0.7, 12), (1.0, -8), (1.4, 0)]),
                                 position([(0, (x, y)), (0.3, (x, y - 0.8)), (1.1, (x, y - 0.8)), (1.4, (x, y))])))
    return f
