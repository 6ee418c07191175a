"""Jack and Jill's clips and controllers: the story the scene acts out while the song plays,
the children's tap reactions, the vehicles' trips, the animals and the well.

Positions are the scene's (tools/scenes/rhymes/jack_and_jill.py): clips key them absolutely.
"""
import math

from anim_kit import (Folder, active, clip, controller, event, parameter, position, rotation, scale, state, still,
                      transition, when)
from rhymes import jack_and_jill as S

F = Folder("JackAndJill")
WALK = 2.8        # up the hill, units per second
HOME_WALK = 2.2   # Jill's walk home


def walk(points, speed, hop=0.12, stride=0.32, start=0.0):
    """Position keys walking through points (x, y) at speed units/s, bobbing hop high every
    stride seconds. Returns (keys, end time)."""
    keys, t = [], start
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        d = math.hypot(x1 - x0, y1 - y0)
        steps = max(1, int(round(d / speed / stride)))
        for i in range(steps):
            f = i / steps
            keys.append((round(t + f * d / speed, 3), (round(x0 + (x1 - x0) * f, 3), round(y0 + (y1 - y0) * f, 3))))
            fm = (i + 0.5) / steps
            keys.append((round(t + fm * d / speed, 3),
                         (round(x0 + (x1 - x0) * fm, 3), round(y0 + (y1 - y0) * fm + hop, 3))))
        t += d / speed
    keys.append((round(t, 3), (points[-1][0], points[-1][1])))
    return keys, round(t, 3)


def hold(keys, at):
    """keys extended to end at time at with the last value."""
    return keys + [(at, keys[-1][1])]


def feet(p, lift):
    """A character's centre for feet at p."""
    return (p[0], round(p[1] + lift, 3))


# ---- the story --------------------------------------------------------------------------

def story():
    """One controller per storyteller ("Jack Story", "Jill Story", "Pail Story"), driven by the
    integer "step" that the StoryCue sets per lyric line: any state goes to the step's state."""
    jack, jill, pail = S.JACK_LIFT, S.JILL_LIFT, S.PAIL_LIFT

    def track(points, lift):
        return [feet(p, lift) for p in points]

    def up_to(spot):
        """Feet points from the foot of the hill up the path to a spot by the well."""
        path = [p for p in S.PATH_UP if p[0] < spot[0]]
        if spot[0] > S.HILLTOP[0]:
            path.append(S.HILLTOP)
        return path + [spot]

    def rolling_down(spot, lift, start, length):
        """Position keys rolling from a spot by the well down to the foot of the hill."""
        down = list(reversed(up_to(spot)[:-1]))
        return [(round(start + length * (i + 1) / len(down), 3), feet(p, lift)) for i, p in enumerate(down)]

    # Jack
    climb, t_up = walk(track([S.JACK_HOME] + up_to(S.JACK_WELL), jack), WALK)
    jack_clips = {
        "Home": clip(1.0, position([(0, feet(S.JACK_HOME, jack))]), rotation([(0, 0)]), active([(0, False)], "Jack/Patch")),
        # up the hill, then a bow to the well while the pail goes in
        "Climb": clip(t_up + 2.4, position(hold(climb, t_up + 2.4)),
                      rotation([(0, 0), (t_up, 0), (t_up + 0.5, -14), (t_up + 1.8, -14), (t_up + 2.3, 0)])),
        "Fall": clip(3.2, position([(0, feet(S.JACK_WELL, jack)), (0.4, feet(S.JACK_WELL, jack + 0.2))]
                                   + rolling_down(S.JACK_WELL, S.JACK_LYING, 0.4, 2.4)
                                   + [(3.2, feet(S.JACK_FALLEN, S.JACK_LYING))]),
                     rotation([(0, 0), (0.4, 30), (2.8, 720 + 90), (3.2, 720 + 90)])),
    }
    trot, t_trot = walk(track([S.JACK_FALLEN, S.JACK_HOME], jack), 1.7, hop=0.35, stride=0.4, start=0.6)
    jack_clips["Trot"] = clip(t_trot + 0.2, position([(0, feet(S.JACK_FALLEN, S.JACK_LYING)), (0.6, feet(S.JACK_FALLEN, jack))]
                                                     + hold(trot, t_trot + 0.2)[1:]),
                              rotation([(0, 90), (0.6, 0)]))
    jack_clips["Patched"] = clip(1.4, position([(0, feet(S.JACK_HOME, jack))]), rotation([(0, 0)]),
                                 scale([(0, S.CHILD_SCALE), (0.2, (S.CHILD_SCALE * 1.1, S.CHILD_SCALE * 0.85)), (0.5, S.CHILD_SCALE)]),
                                 active([(0, False), (0.3, True)], "Jack/Patch"))
    jack_clips["Cheer"] = clip(1.6, position([(0, feet(S.JACK_HOME, jack)), (0.35, feet(S.JACK_HOME, jack + 0.5)),
                                              (0.7, feet(S.JACK_HOME, jack)), (1.05, feet(S.JACK_HOME, jack + 0.5)),
                                              (1.4, feet(S.JACK_HOME, jack))]),
                               rotation([(0, 0)]), active([(0, True)], "Jack/Patch"))

    # Jill climbs a step behind Jack
    climb, t_up = walk(track([S.JILL_HOME] + up_to(S.JILL_WELL), jill), WALK)
    jill_clips = {
        "Home": clip(1.0, position([(0, feet(S.JILL_HOME, jill))]), rotation([(0, 0)])),
        "Climb": clip(t_up + 0.2, position(hold(climb, t_up + 0.2)), rotation([(0, 0)])),
        "Startle": clip(1.0, position([(0, feet(S.JILL_WELL, jill))]), rotation([(0, 0), (0.3, 8), (0.6, -8), (1.0, 0)])),
        "Tumble": clip(3.0, position([(0, feet(S.JILL_WELL, jill))]
                                     + rolling_down(S.JILL_WELL, S.JILL_LYING, 0.3, 2.4)
                                     + [(3.0, feet(S.JILL_FALLEN, S.JILL_LYING))]),
                       rotation([(0, 0), (0.3, 40), (2.7, 720 + 90), (3.0, 720 + 90)])),
    }
    jill_clips["Up"] = clip(0.8, position([(0, feet(S.JILL_FALLEN, S.JILL_LYING)), (0.6, feet(S.JILL_FALLEN, jill))]),
                            rotation([(0, 90), (0.6, 0)]))
    home, t_home = walk(track([S.JILL_FALLEN, S.JILL_HOME], jill), HOME_WALK)
    jill_clips["Walk"] = clip(t_home + 0.2, position(hold(home, t_home + 0.2)), rotation([(0, 0)]))

    # the pail swings from Jack's hand, dips into the well, tumbles after him and goes home with Jill
    climb, t_up = walk(track([S.PAIL_HOME] + up_to(S.PAIL_WELL), pail), WALK, hop=0.05)
    mouth = (S.WELL[0] - 0.4, S.WELL[1] - 0.1)  # just above the well's wall
    at_well = feet(S.PAIL_WELL, pail)
    pail_clips = {
        "Home": clip(1.0, position([(0, feet(S.PAIL_HOME, pail))]), rotation([(0, 0)])),
        # up the hill in Jack's hand, then dipped into the well and filled
        "Climb": clip(t_up + 2.4, position(climb + [(t_up + 0.5, mouth), (t_up + 1.7, mouth), (t_up + 2.3, at_well),
                                                    (t_up + 2.4, at_well)]),
                      rotation([(0, 0), (t_up + 0.5, 0), (t_up + 0.8, -40), (t_up + 1.4, -40), (t_up + 1.7, 0)])),
        "Fall": clip(3.2, position([(0, feet(S.PAIL_WELL, pail)), (0.4, feet(S.PAIL_WELL, pail + 0.3))]
                                   + rolling_down(S.PAIL_WELL, S.PAIL_LYING, 0.4, 2.4)
                                   + [(3.2, feet(S.PAIL_FALLEN, S.PAIL_LYING))]),
                     rotation([(0, 0), (2.8, 1080 + 90), (3.2, 1080 + 90)])),
    }
    # lies where it fell until Jill, walking home, picks it up and carries it along
    pick = (S.JILL_FALLEN[0] - S.PAIL_FALLEN[0]) / HOME_WALK
    along = HOME_WALK * (S.PAIL_FALLEN[0] - S.PAIL_HOME[0]) / (S.PAIL_FALLEN[0] - S.JILL_HOME[0])
    home, t_home = walk(track([S.PAIL_FALLEN, S.PAIL_HOME], pail), along, hop=0.05, start=pick + 0.3)
    pail_clips["Walk"] = clip(t_home + 0.2, position([(0, feet(S.PAIL_FALLEN, S.PAIL_LYING)),
                                                      (pick, feet(S.PAIL_FALLEN, S.PAIL_LYING))] + hold(home, t_home + 0.2)),
                              rotation([(0, 90), (pick, 90), (pick + 0.3, 0)]))

    # the state each step shows (S.STORY gives the lyric line that sets each step)
    steps = {
        "jack": {0: "Home", 1: "Climb", 3: "Fall", 5: "Trot", 7: "Patched", 8: "Cheer"},
        "jill": {0: "Home", 1: "Climb", 3: "Startle", 4: "Tumble", 5: "Up", 6: "Walk"},
        "pail": {0: "Home", 1: "Climb", 3: "Fall", 6: "Walk"},
    }
    paths = {}
    for who, clips in (("jack", jack_clips), ("jill", jill_clips), ("pail", pail_clips)):
        assert set(steps[who].values()) == set(clips), who
        states = [state(name, F.add("%s_%s.clip.json" % (who, name.lower()), c)) for name, c in clips.items()]
        transitions = [transition("any", name, when("step", "equals", k)) for k, name in steps[who].items()]
        paths[who] = F.add("%s_story.controller.json" % who, controller(
            [parameter("step", "int")], "Home", states, transitions))
    return paths


# ---- the children's tap reactions ----------------------------------------------------------

def children():
    jack = F.tap_reaction("jack", clip(0.9, position([(0, (0, 0)), (0.12, (0, -0.15)), (0.45, (0, 1.3)), (0.8, (0, 0)),
                                                      (0.9, (0, 0))]),
                                       scale([(0, 1), (0.12, (1.15, 0.85)), (0.3, (0.92, 1.1)), (0.8, 1),
                                              (0.85, (1.1, 0.9)), (0.9, 1)])))
    # Jill: a spin, then on the next tap a wave (leaning from side to side)
    spin = F.add("jill_spin.clip.json", clip(1.0, rotation([(0, 0), (0.9, 360), (1.0, 360)]),
                                             scale([(0, 1), (0.45, 1.1), (0.9, 1)]),
                                             events=[event(1.0, "characterAnimation1Finished")]))
    wave = F.add("jill_wave.clip.json", clip(1.4, rotation([(0, 0), (0.25, 12), (0.55, -12), (0.85, 12), (1.15, -12),
                                                            (1.4, 0)]),
                                             position([(0, (0, 0)), (0.3, (0, 0.3)), (0.6, (0, 0)), (0.9, (0, 0.3)),
                                                       (1.2, (0, 0))]),
                                             events=[event(1.4, "characterAnimation2Finished")]))
    idle = F.add("jill_idle.clip.json", still())
    jill = F.add("jill.controller.json", controller(
        [parameter("characterTapped"), parameter("characterAnimFinished"), parameter("characterReversed")],
        "Idle", [state("Idle", idle, loop=True), state("Spin", spin), state("Wave", wave)],
        [transition("Idle", "Spin", when("characterTapped"), when("characterReversed", "false")),
         transition("Idle", "Wave", when("characterTapped"), when("characterReversed")),
         transition("Spin", "Idle", when("characterAnimFinished")),
         transition("Wave", "Idle", when("characterAnimFinished"))]))
    pail = F.tap_reaction("pail", clip(1.1, rotation([(0, 0), (0.2, 28), (0.45, -24), (0.7, 16), (0.9, -8), (1.1, 0)]),
                                       position([(0, (0, 0)), (0.2, (0, 0.35)), (0.5, (0, 0))]),
                                       active([(0, True), (0.9, False)], "Splash"),
                                       position([(0, (0, 0.9)), (0.8, (0, 1.6))], "Splash"),
                                       scale([(0, 0.4), (0.5, 1.0)], "Splash")),
                          idle=clip(1.0, active([(0, False)], "Splash")))
    return {"jack": jack, "jill": jill, "pail": pail}


# ---- vehicles -----------------------------------------------------------------------------

def bus():
    x0, y0 = S.BUS
    out, back = 2.6, 2.62
    drive = clip(5.0, [{"path": "", "property": "position.x",
                        "keys": [[0, x0], [0.6, x0 + 1.2], [out, 22.5], [back, -22.5], [4.4, x0 - 0.8], [5.0, x0]]}],
                 [{"path": "", "property": "position.y",
                   "keys": [[round(0.25 * i, 2), y0 + (0.06 if i % 2 else 0)] for i in range(21)]}],
                 events=[event(out, "busOutOfScreen"), event(back + 0.02, "busInsideTheScreen"),
                         event(5.0, "busAnimFinished")])
    idle = clip(1.0, position([(0, (x0, y0))]))
    return F.add("bus.controller.json", controller(
        [parameter("isBusTapped"), parameter("isBusAnimFinished")], "Idle",
        [state("Idle", F.add("bus_idle.clip.json", idle), loop=True), state("Drive", F.add("bus_drive.clip.json", drive))],
        [transition("Idle", "Drive", when("isBusTapped")), transition("Drive", "Idle", when("isBusAnimFinished"))]))


def two_legs(name, home, away, tapped, done1, done2, speed, ops, leg=(2.8, 3.2), bob=0.12):
    """Idle (bobbing at home) -> leg 1 on a tap -> leg 2 once leg 1 is done and the speed is
    up -> Idle once leg 2 is done. ops: (leg 1 finished, leg 2 started, leg 2 finished)."""
    (x0, y0), (x1, y1), (x2, y2) = home, away[0], away[1]
    idle = clip(2.0, position([(0, (x0, y0)), (1.0, (x0, y0 + bob)), (2.0, (x0, y0))]))
    leg1 = clip(leg[0], position([(0, (x0, y0)), (leg[0] * 0.5, ((x0 + x1) / 2, (y0 + y1) / 2 + 0.4)), (leg[0], (x1, y1))]),
                events=[event(leg[0], ops[0])])
    leg2 = clip(leg[1], position([(0, (x2, y2)), (leg[1] * 0.5, ((x2 + x0) / 2, (y2 + y0) / 2 - 0.3)), (leg[1], (x0, y0))]),
                events=[event(0, ops[1]), event(leg[1], ops[2])])
    return F.add(name + ".controller.json", controller(
        [parameter(tapped), parameter(done1), parameter(done2), parameter(speed, "float")], "Idle",
        [state("Idle", F.add(name + "_idle.clip.json", idle), loop=True),
         state("Leg1", F.add(name + "_leg1.clip.json", leg1)), state("Leg2", F.add(name + "_leg2.clip.json", leg2))],
        [transition("Idle", "Leg1", when(tapped), when(done1, "false")),
         transition("Leg1", "Leg2", when(done1), when(speed, "greater", 0.5)),
         transition("Leg2", "Idle", when(done2))]))


def plane():
    x, y = S.PLANE
    return two_legs("plane", S.PLANE, [(23.5, y + 1.0), (-23.5, y + 0.5)], "isPlaneTapped", "isPlaneMove1Finished",
                    "isPlaneMove2Finished", "maxSpeed", ("planeMove1Finished", "planeMove2Started", "planeMove2Finished"))


def balloon():
    x, y = S.BALLOON
    return two_legs("balloon", S.BALLOON, [(x - 9.5, y + 0.4), (x - 9.5, y + 0.4)], "isAirBalloonTapped",
                    "isMove1Finished", "isMove2Finished", "moveSpeed",
                    ("balloonMove1Finished", "balloonMove2Started", "balloonMove2Finished"), leg=(3.0, 3.0), bob=0.18)


# ---- animals and the well ------------------------------------------------------------------

def animals():
    gx, gy = S.GOAT
    # one cycle of the goat's hop; the reaction loops until the component ends it
    goat_hop = clip(0.6, position([(0, (gx, gy)), (0.3, (gx, gy + 0.45)), (0.6, (gx, gy))]),
                    rotation([(0, 0), (0.15, 10), (0.45, -6), (0.6, 0)]),
                    events=[event(0.6, "goatAnimationComplete")])
    goat = F.add("goat.controller.json", controller(
        [parameter("isGoatTapped"), parameter("isGoatAnimationFinished"), parameter("isGoatAnimFinished")], "Idle",
        [state("Idle", F.add("goat_idle.clip.json", clip(1.0, position([(0, (gx, gy))]), rotation([(0, 0)]))), loop=True),
         state("Hop", F.add("goat_hop.clip.json", goat_hop), loop=True)],
        # the end of the reaction clears the tap flag; its finished flag stays set between taps
        [transition("Idle", "Hop", when("isGoatTapped")), transition("Hop", "Idle", when("isGoatTapped", "false"))]))
    cow = F.add("cow.controller.json", controller(
        [parameter("isCowTapped"), parameter("isCowAnimFinished")], "Idle",
        [state("Idle", F.add("cow_idle.clip.json", still()), loop=True),
         state("Moo", F.add("cow_moo.clip.json", clip(1.8, rotation([(0, 0), (0.3, 6), (1.4, 6), (1.8, 0)]),
                                                       scale([(0, S.COW_SCALE), (0.3, (S.COW_SCALE * 1.05, S.COW_SCALE * 1.1)),
                                                              (1.4, (S.COW_SCALE * 1.05, S.COW_SCALE * 1.1)),
                                                              (1.8, S.COW_SCALE)]),
                                                       events=[event(1.8, "isCowAnimationFinished")])))],
        [transition("Idle", "Moo", when("isCowTapped")), transition("Moo", "Idle", when("isCowAnimFinished"))]))
    sheep_params = [parameter("characterTapped"), parameter("characterAnimFinished")]
    body = F.add("sheep_body.controller.json", controller(
        sheep_params, "Idle",
        [state("Idle", F.add("sheep_body_idle.clip.json", still()), loop=True),
         state("Bounce", F.add("sheep_body_bounce.clip.json",
                               clip(1.2, scale([(0, S.SHEEP_SCALE), (0.15, (S.SHEEP_SCALE * 1.1, S.SHEEP_SCALE * 0.88)),
                                                (0.4, (S.SHEEP_SCALE * 0.95, S.SHEEP_SCALE * 1.08)),
                                                (0.7, (S.SHEEP_SCALE * 1.08, S.SHEEP_SCALE * 0.92)),
                                                (1.2, S.SHEEP_SCALE)]),
                                    events=[event(1.2, "characterAnimationFinished")])))],
        [transition("Idle", "Bounce", when("characterTapped")),
         transition("Bounce", "Idle", when("characterAnimFinished"))]))
    hx, hy = S.SHEEP_HEAD
    head = F.add("sheep_head.controller.json", controller(
        sheep_params, "Idle",
        [state("Idle", F.add("sheep_head_idle.clip.json", clip(1.0, rotation([(0, 0)]), position([(0, (hx, hy))]))),
               loop=True),
         state("Nod", F.add("sheep_head_nod.clip.json",
                            clip(1.2, rotation([(0, 0), (0.2, 18), (0.5, -10), (0.8, 14), (1.2, 0)]),
                                 position([(0, (hx, hy)), (0.2, (hx - 0.1, hy + 0.25)), (0.8, (hx - 0.1, hy + 0.25)),
                                           (1.2, (hx, hy))]))))],
        [transition("Idle", "Nod", when("characterTapped")), transition("Nod", "Idle", when("characterAnimFinished"))]))
    # the bucket goes down on its rope behind the well's wall, splashes and comes back up
    top, low = S.WELL_ROLLER, S.WELL_BUCKET
    def rope(length):
        return (0, round(top - length / 2, 3)), length
    up_len, down_len = top - low - 0.16, top - low - 0.16 + 1.0
    (rp0, rl0), (rp1, rl1) = rope(up_len), rope(down_len)
    well_idle = clip(1.0, active([(0, False)], "Splash"), position([(0, (0, low))], "Bucket"),
                     position([(0, rp0)], "Rope"), [{"path": "Rope", "property": "scale.y", "keys": [[0, rl0]]}])
    well_draw = clip(2.6, position([(0, (0, low)), (0.9, (0, low - 1.0)), (1.5, (0, low - 1.0)), (2.4, (0, low))], "Bucket"),
                     position([(0, rp0), (0.9, rp1), (1.5, rp1), (2.4, rp0)], "Rope"),
                     [{"path": "Rope", "property": "scale.y", "keys": [[0, rl0], [0.9, rl1], [1.5, rl1], [2.4, rl0]]}],
                     rotation([(0, 0), (0.4, 3), (0.8, -3), (1.2, 2), (1.6, -2), (2.0, 0)]),
                     active([(0, False), (0.9, True), (1.7, False)], "Splash"),
                     position([(0.9, (0, -0.7)), (1.5, (0, 0.1))], "Splash"),
                     scale([(0.9, 0.4), (1.5, 1.1)], "Splash"),
                     events=[event(2.6, "wellAnimationFinished")])
    well = F.add("well.controller.json", controller(
        [parameter("wellTapped"), parameter("wellAnimFinished")], "Idle",
        [state("Idle", F.add("well_idle.clip.json", well_idle), loop=True),
         state("Draw", F.add("well_draw.clip.json", well_draw))],
        [transition("Idle", "Draw", when("wellTapped")), transition("Draw", "Idle", when("wellAnimFinished"))]))
    return {"goat": goat, "cow": cow, "sheep_body": body, "sheep_head": head, "well": well}


def folder():
    story()
    children()
    bus()
    plane()
    balloon()
    animals()
    return F
