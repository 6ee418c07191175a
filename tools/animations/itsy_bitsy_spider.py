"""Itsy Bitsy Spider's clips and controllers: the tap reactions (with the effect and flight
callbacks), the spider's climbs and fall, the cloud coming over the spout, the sun going dim
and coming out, and the rain that the story starts and stops."""
import os
import sys

from anim_kit import Folder, clip, controller, curve, event, parameter, position, rotation, scale, state, still, transition, when

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes"))
from rhymes import itsy_bitsy_spider as layout  # noqa: E402


def spider(f):
    s = layout.SPIDER_SCALE
    # A tap: the spider wriggles, the rain comes (the clip switches it on) and it shakes off.
    f.tap_reaction("spider", clip(2.4, rotation([(0, 0), (0.2, 12), (0.4, -12), (0.6, 8), (1.2, 0), (1.8, 10),
                                                  (2.0, -10), (2.2, 6), (2.4, 0)]),
                                  scale([(0, s), (0.3, (s * 1.15, s * 0.9)), (0.6, s), (2.0, (s * 0.9, s * 1.12)),
                                         (2.4, s)]),
                                  events=[event(0.3, "playParticleAnimation")]))
    x, b, t = layout.SPOUT_X, layout.SPIDER_BOTTOM, layout.SPIDER_TOP
    bottom = f.add("spider_bottom.clip.json", clip(1.0, position([(0, (x, b))]), rotation([(0, 0)])))
    top = f.add("spider_top.clip.json", clip(1.0, position([(0, (x, t))]), rotation([(0, 0)])))
    steps = [(i * 0.5, (x + (0.08 if i % 2 else -0.08), b + (t - b) * i / 12)) for i in range(13)]
    climb = f.add("spider_climb.clip.json", clip(6.0, position(steps),
                                                 rotation([(i * 0.5, 6 if i % 2 else -6) for i in range(12)] + [(6.0, 0)])))
    washed = f.add("spider_washed.clip.json", clip(1.6, position([(0, (x, t)), (1.2, (x, b - 0.1)), (1.4, (x, b + 0.15)),
                                                                  (1.6, (x, b))]),
                                                   rotation([(0, 0), (1.2, 540), (1.6, 720)])))
    f.add("spider_story.controller.json", controller(
        [parameter("climb", "trigger"), parameter("washed", "trigger")], "Bottom", [
            state("Bottom", bottom, loop=True), state("Climb", climb), state("Top", top, loop=True),
            state("Washed", washed)], [
            transition("Bottom", "Climb", when("climb")), transition("Top", "Climb", when("climb")),
            transition("Climb", "Washed", when("washed")), transition("Top", "Washed", when("washed")),
            transition("Climb", "Top", exit_time=1), transition("Washed", "Bottom", exit_time=1)]))


def cloud(f):
    f.tap_reaction("cloud", clip(0.9, scale([(0, 1), (0.2, (1.15, 0.85)), (0.45, (0.92, 1.1)), (0.7, (1.05, 0.96)),
                                             (0.9, 1)])))
    rest, over = layout.CLOUD, layout.CLOUD_RAINING
    f.add("cloud_story.controller.json", controller([parameter("raining")], "Rest", [
        state("Rest", f.add("cloud_rest.clip.json", clip(8.0, position([(0, rest), (4, (rest[0] + 0.4, rest[1] + 0.1)),
                                                                           (8, rest)]))), loop=True),
        state("Coming", f.add("cloud_coming.clip.json", clip(1.2, position([(0, rest), (1.2, over)])))),
        state("Over", f.add("cloud_over.clip.json", clip(1.0, position([(0, over)]))), loop=True),
        state("Going", f.add("cloud_going.clip.json", clip(1.6, position([(0, over), (1.6, rest)]))))], [
        transition("Rest", "Coming", when("raining")), transition("Coming", "Over", exit_time=1),
        transition("Over", "Going", when("raining", "false")), transition("Going", "Rest", exit_time=1)]))


def rain(f):
    """The story's rain: StartRain as the rain comes, StopRain as the sun comes out."""
    f.add("rain.controller.json", controller([parameter("raining")], "Dry", [
        state("Dry", f.add("rain_dry.clip.json", still()), loop=True),
        state("Start", f.add("rain_start.clip.json", clip(0.2, events=[event(0.01, "StartRain")]))),
        state("Pouring", f.add("rain_pouring.clip.json", still()), loop=True),
        state("Stop", f.add("rain_stop.clip.json", clip(0.2, events=[event(0.01, "StopRain")])))], [
        transition("Dry", "Start", when("raining")), transition("Start", "Pouring", exit_time=1),
        transition("Pouring", "Stop", when("raining", "false")), transition("Stop", "Dry", exit_time=1)]))


def sun(f):
    f.tap_reaction("sun", clip(1.4, rotation([(0, 0), (1.4, -360)]),
                               scale([(0, 1), (0.4, 1.25), (1.0, 1.15), (1.4, 1)])))
    x, y = layout.SUN
    low = (x, y - 0.5)
    alpha = "color.a"
    f.add("sun_story.controller.json", controller([parameter("out", default=True)], "Out", [
        state("Out", f.add("sun_out.clip.json", clip(1.0, position([(0, (x, y))]), [curve(alpha, [(0, 1)], "sun")])),
              loop=True),
        state("Hiding", f.add("sun_hiding.clip.json", clip(1.2, position([(0, (x, y)), (1.2, low)]),
                                                           [curve(alpha, [(0, 1), (1.2, 0.35)], "sun")]))),
        state("Dim", f.add("sun_dim.clip.json", clip(1.0, position([(0, low)]), [curve(alpha, [(0, 0.35)], "sun")])),
              loop=True),
        state("Rising", f.add("sun_rising.clip.json", clip(1.5, position([(0, low), (1.0, (x, y + 0.3)), (1.5, (x, y))]),
                                                           [curve(alpha, [(0, 0.35), (1.0, 1)], "sun")])))], [
        transition("Out", "Hiding", when("out", "false")), transition("Hiding", "Dim", exit_time=1),
        transition("Dim", "Rising", when("out")), transition("Rising", "Out", exit_time=1)]))


def folder():
    f = Folder("ItsyBitsySpider")
    spider(f)
    cloud(f)
    rain(f)
    sun(f)
    # The flower sways and grows while its petals fly.
    f.tap_reaction("flower", clip(1.6, rotation([(0, 0), (0.3, 8), (0.7, -8), (1.1, 5), (1.6, 0)]),
                                  scale([(0, 1), (0.4, 1.12), (1.2, 1.08), (1.6, 1)])))
    # The group's dragonflies wobble and flutter together.
    for name, s in (("dragonfly", 1.0), ("dragonfly2", 0.8)):
        hover = clip(2.0, rotation([(0, -3), (1.0, 3), (2.0, -3)]))
        f.tap_reaction(name, clip(1.2, rotation([(0, 0), (0.15, 14), (0.3, -14), (0.45, 12), (0.6, -12), (0.9, 8),
                                                 (1.2, 0)]),
                                  scale([(t, (s, s * (0.8 if i % 2 else 1.1))) for i, t in
                                         enumerate([0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8])] + [(1.2, s)])),
                       hover)
    # The fish leaps out of the pond and dives back in, splashing all the while.
    x, y = layout.FISH
    f.tap_reaction("fish", clip(1.4, position([(0, (x, y)), (0.35, (x - 0.5, y + 1.5)), (0.7, (x - 1.0, y + 1.9)),
                                               (1.05, (x - 0.5, y + 1.0)), (1.4, (x, y))]),
                                rotation([(0, 0), (0.35, -25), (0.7, 0), (1.05, 30), (1.4, 0)])))
    # The can tips to water the garden; the clip switches the drops on.
    f.tap_reaction("watering_can", clip(2.4, rotation([(0, 0), (0.4, -28), (2.0, -28), (2.4, 0)]),
                                        events=[event(0.4, "playParticleAnimation")]))
    return f
