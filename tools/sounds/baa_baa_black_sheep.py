"""Baa Baa Black Sheep's sounds: the sheep's baa, the barn window's creak, the sun's chime,
the seeds' scatter, a bag's soft thump, the boy's whistle, the dame's hum and the master's
"hm-hm"."""
import os

import sound_kit as kit


def baa(w):
    """A bleat: a nasal buzz that wavers and falls."""
    buzz = w("buzz.wav")
    kit.tone(buzz, 340, 0.9, shape="sawtooth", bend_to=290, fade=0.35, volume=0.7)
    out = w("baa.wav")
    kit.effect(buzz, out, "tremolo", 7, 60, "bandpass", 900, "1.2q", "lowpass", 2600)
    return out


def creak(w):
    """A wooden shutter swinging: a slow, rasping glide."""
    raw = w("creak_raw.wav")
    kit.tone(raw, 180, 0.8, shape="sawtooth", bend_to=420, fade=0.2, volume=0.6)
    out = w("creak.wav")
    kit.effect(raw, out, "tremolo", 38, 85, "bandpass", 1200, "2q")
    return out


def chime(w):
    """Warm bell notes: the sun smiles."""
    parts = []
    for i, f in enumerate([784, 988, 1175, 1568]):
        p = w("ch%d.wav" % i)
        kit.pluck(p, f, 0.16 if i < 3 else 0.9, volume=0.6)
        parts.append(p)
    dry = w("chime_dry.wav")
    kit.sequence(dry, parts)
    out = w("chime.wav")
    kit.effect(dry, out, "reverb", 50)
    return out


def scatter(w):
    """A handful of seed: quick little ticks like grain on the ground."""
    parts = []
    for i in range(9):
        p = w("tick%d.wav" % i)
        kit.noise(p, 0.03 + 0.01 * (i % 3), colour="whitenoise", highpass=3000, fade=0.02, volume=0.3 - 0.02 * i)
        gap = w("gap%d.wav" % i)
        kit.noise(gap, 0.04 + 0.02 * (i % 4), volume=0.0)
        parts += [p, gap]
    out = w("scatter.wav")
    kit.sequence(out, parts)
    return out


def thump(w):
    """A soft woolly bag set down."""
    low = w("low.wav")
    kit.tone(low, 120, 0.25, bend_to=70, fade=0.2, volume=0.8)
    fluff = w("fluff.wav")
    kit.noise(fluff, 0.2, colour="pinknoise", lowpass=900, fade=0.15, volume=0.3)
    both = w("thump_dry.wav")
    kit.mix(both, [low, fluff])
    tail = w("thump_tail.wav")  # loudness is measured over 0.4 s blocks: give it room
    kit.noise(tail, 0.45, volume=0.0)
    out = w("thump.wav")
    kit.sequence(out, [both, tail])
    return out


def whistle(w):
    """Two cheerful notes whistled."""
    a, b = w("wh1.wav"), w("wh2.wav")
    kit.tone(a, 1320, 0.22, bend_to=1480, fade=0.05, volume=0.45)
    kit.tone(b, 1760, 0.35, bend_to=1570, fade=0.15, volume=0.45)
    dry = w("whistle_dry.wav")
    kit.sequence(dry, [a, b], gap=0.06)
    out = w("whistle.wav")
    kit.effect(dry, out, "tremolo", 6, 20, "reverb", 30)
    return out


def hum(w, notes, name, shape="triangle"):
    """A few hummed notes."""
    parts = []
    for i, (f, s) in enumerate(notes):
        p = w("%s%d.wav" % (name, i))
        kit.tone(p, f, s, shape=shape, fade=min(0.12, s / 2), volume=0.6)
        parts.append(p)
    dry = w(name + "_dry.wav")
    kit.sequence(dry, parts, gap=0.04)
    out = w(name + ".wav")
    kit.effect(dry, out, "lowpass", 1800, "reverb", 25)
    return out


def make(work, out):
    def w(name):
        return os.path.join(work, name)
    folder = os.path.join(out, "BabaBlackSheep")
    sounds = {
        "baa": baa(w), "creak": creak(w), "chime": chime(w), "scatter": scatter(w), "thump": thump(w),
        "whistle": whistle(w),
        "hum": hum(w, [(523, 0.25), (587, 0.25), (659, 0.5)], "dame"),
        "hmhm": hum(w, [(196, 0.2), (165, 0.35)], "master", shape="sawtooth"),
    }
    for name, wav in sounds.items():
        kit.normalise(wav, os.path.join(folder, name + ".ogg"), lufs=-18)
