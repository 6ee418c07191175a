"""Clip and controller files in the engine's animation format (assets/Animations/**).

A clip is {"length", "curves": [{"path", "property", "keys": [[t, v], ...]}], "events": [...]};
properties: position.x/y/z, rotation (degrees), scale.x/y, color.r/g/b/a, opacity, sprite,
active, rendererEnabled. A controller is {"parameters", "defaultState", "states", "transitions"}.
Paths in a controller are asset paths ("Animations/JackAndJill/jack_tap.clip.json").
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes"))
from kit import dumps  # noqa: E402

FINISHED = "characterAnimationFinished"


# ---- clips ------------------------------------------------------------------------------

def curve(prop, keys, path="", step=False):
    c = {"path": path, "property": prop, "keys": [[t, v] for t, v in keys]}
    if step:
        c["interpolation"] = "step"
    return c


def _split(prop_names, keys, path, step=False):
    """Curves for each component of vector keys [(t, (a, b, ...)), ...]."""
    return [curve(p, [(t, v[i]) for t, v in keys], path, step) for i, p in enumerate(prop_names)]


def position(keys, path=""):
    """Keys [(t, (x, y)), ...] in local units."""
    return _split(("position.x", "position.y"), keys, path)


def rotation(keys, path=""):
    """Keys [(t, degrees), ...] about z."""
    return [curve("rotation", keys, path)]


def scale(keys, path=""):
    """Keys [(t, s)] (uniform) or [(t, (sx, sy))]."""
    keys = [(t, v if isinstance(v, (tuple, list)) else (v, v)) for t, v in keys]
    return _split(("scale.x", "scale.y"), keys, path)


def colour(keys, path=""):
    """Keys [(t, (r, g, b, a)), ...], 0..1."""
    return _split(("color.r", "color.g", "color.b", "color.a"), keys, path)


def opacity(keys, path=""):
    return [curve("opacity", keys, path)]


def active(keys, path=""):
    """Keys [(t, True/False)]: shows or hides the object at path."""
    return [curve("active", keys, path, step=True)]


def event(time, function, arg=None):
    e = {"time": time, "function": function}
    if arg is not None:
        e["arg"] = arg
    return e


def clip(length, *curve_lists, events=()):
    """A clip of length seconds from curve lists (position(...), scale(...), ...) and events."""
    c = {"length": length, "curves": [c for cl in curve_lists for c in cl]}
    if events:
        c["events"] = list(events)
    return c


def still():
    return clip(1.0)


# ---- controllers ------------------------------------------------------------------------

def parameter(name, kind="bool", default=None):
    p = {"name": name, "type": kind}
    if default is not None:
        p["default"] = default
    return p


def state(name, clip_path, loop=False, speed=None):
    s = {"name": name, "clip": clip_path, "loop": loop}
    if speed is not None:
        s["speed"] = speed
    return s


def when(parameter_name, mode="true", value=None):
    c = {"parameter": parameter_name, "mode": mode}
    if value is not None:
        c["value"] = value
    return c


def transition(source, target, *conditions, exit_time=None):
    t = {"from": source, "to": target, "conditions": list(conditions)}
    if exit_time is not None:
        t["exitTime"] = exit_time
    return t


def controller(parameters, default, states, transitions):
    return {"parameters": list(parameters), "defaultState": default, "states": list(states),
            "transitions": list(transitions)}


class Folder:
    """The files of one folder under assets/Animations, keyed by their asset path."""

    def __init__(self, name):
        self.name = name
        self.files = {}

    def path(self, file_name):
        return "Animations/%s/%s" % (self.name, file_name)

    def add(self, file_name, doc):
        self.files[self.path(file_name)] = doc
        return self.path(file_name)

    def tap_reaction(self, name, tap, idle=None, extra_parameters=()):
        """<name>.controller.json: Idle (looping idle, or still) -> Tap while "characterTapped";
        Tap -> Idle once "characterAnimFinished". The tap clip gets the finishing event at its
        end when it has none. Returns the controller's asset path."""
        if not any(e.get("function") == FINISHED for e in tap.get("events", [])):
            tap = dict(tap, events=list(tap.get("events", [])) + [event(tap["length"], FINISHED)])
        tap_path = self.add(name + "_tap.clip.json", tap)
        idle_path = self.add(name + "_idle.clip.json", idle or still())
        return self.add(name + ".controller.json", controller(
            [parameter("characterTapped"), parameter("characterAnimFinished"), parameter("characterReversed")]
            + list(extra_parameters),
            "Idle", [state("Idle", idle_path, loop=True), state("Tap", tap_path)],
            [transition("Idle", "Tap", when("characterTapped")),
             transition("Tap", "Idle", when("characterAnimFinished"))]))

    def write(self, out_dir):
        for asset_path, doc in self.files.items():
            rel = asset_path[len("Animations/"):]
            target = os.path.join(out_dir, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(dumps(doc))
                f.write("\n")
