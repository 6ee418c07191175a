"""It's Raining's sounds: thunder and a thunder clap for the clouds, the old man's snore,
the star's twinkle, the window's creak, the bush's rustle, the lamp's ding and the
umbrella's whoosh."""
import os

import sound_kit as kit


def thunder(work):
    """A long rolling rumble with some crackle in it, so it carries on small speakers."""
    low = os.path.join(work, "rumble_low.wav")
    kit.noise(low, 2.4, colour="brownnoise", lowpass=700, fade=0.8, volume=0.9)
    crackle = os.path.join(work, "rumble_crackle.wav")
    kit.noise(crackle, 2.4, colour="pinknoise", lowpass=2000, fade=0.9, volume=0.5)
    raw = os.path.join(work, "rumble.wav")
    kit.mix(raw, [low, crackle])
    out = os.path.join(work, "thunder.wav")
    kit.effect(raw, out, "tremolo", 2.5, 30, "compand", "0.005,0.1", "6:-60,-30,-24,-16,0,-12", "-3")
    return out


def clap(work):
    """A sharp crack that rolls away."""
    crack = os.path.join(work, "crack.wav")
    kit.noise(crack, 0.25, colour="whitenoise", lowpass=2500, fade=0.2, volume=0.9)
    roll = os.path.join(work, "roll.wav")
    kit.noise(roll, 1.8, colour="brownnoise", lowpass=500, fade=1.4, volume=0.9)
    seq = os.path.join(work, "clap_dry.wav")
    kit.sequence(seq, [crack, roll])
    out = os.path.join(work, "clap.wav")
    kit.effect(seq, out, "reverb", 70)
    return out


def snore(work):
    """Two snores: a rasping breath in, a soft whistle out."""
    parts = []
    for i in range(2):
        inhale = os.path.join(work, "in%d.wav" % i)
        kit.tone(inhale, 70, 0.7, shape="sawtooth", bend_to=90, fade=0.2, volume=0.7)
        rasp = os.path.join(work, "rasp%d.wav" % i)
        kit.effect(inhale, rasp, "lowpass", 700, "tremolo", 28, 90)
        breath = os.path.join(work, "breath%d.wav" % i)
        kit.noise(breath, 0.7, colour="pinknoise", lowpass=1200, fade=0.3, volume=0.3)
        both = os.path.join(work, "inb%d.wav" % i)
        kit.mix(both, [rasp, breath])
        whistle = os.path.join(work, "whistle%d.wav" % i)
        kit.tone(whistle, 900, 0.45, bend_to=600, fade=0.3, volume=0.25)
        rest = os.path.join(work, "srest%d.wav" % i)
        kit.noise(rest, 0.15, volume=0.0)
        parts += [both, rest, whistle, rest]
    out = os.path.join(work, "snore.wav")
    kit.sequence(out, parts)
    return out


def twinkle(work):
    """Bright bell notes climbing: a star's twinkle."""
    parts = []
    for i, f in enumerate([1568, 2093, 2637, 3136, 4186]):
        p = os.path.join(work, "tw%d.wav" % i)
        kit.pluck(p, f, 0.14 if i < 4 else 0.6, volume=0.6)
        parts.append(p)
    seq = os.path.join(work, "twinkle_dry.wav")
    kit.sequence(seq, parts)
    out = os.path.join(work, "twinkle.wav")
    kit.effect(seq, out, "reverb", 50)
    return out


def creak(work):
    """A wooden window creaking open: a slow, grinding, rising squeak."""
    raw = os.path.join(work, "creak_raw.wav")
    kit.tone(raw, 280, 0.9, shape="sawtooth", bend_to=520, fade=0.15, volume=0.5)
    out = os.path.join(work, "creak.wav")
    kit.effect(raw, out, "tremolo", 34, 95, "bandpass", 1200, "2q", "reverb", 20)
    return out


def rustle(work):
    """Leaves rustling."""
    raw = os.path.join(work, "rustle_raw.wav")
    kit.noise(raw, 0.8, colour="whitenoise", highpass=2500, fade=0.3, volume=0.5)
    out = os.path.join(work, "rustle.wav")
    kit.effect(raw, out, "tremolo", 16, 90)
    return out


def ding(work):
    """The lamp post rings like a bell when it wobbles."""
    out = os.path.join(work, "ding.wav")
    kit.chord(out, [880, 2200, 3100], 1.0, fade=0.9, volume=0.5)
    return out


def whoosh(work):
    """The umbrella swishing round."""
    raw = os.path.join(work, "whoosh_raw.wav")
    kit.noise(raw, 0.7, colour="pinknoise", fade=0.3, volume=0.6)
    out = os.path.join(work, "whoosh.wav")
    kit.effect(raw, out, "sinc", "400-3000", "tremolo", 1.4, 80, "fade", "q", 0.2, 0.7, 0.3)
    return out


def door(work):
    """Knock, knock, and the door creaks open."""
    knock = os.path.join(work, "knock.wav")
    kit.tone(knock, 160, 0.12, bend_to=90, fade=0.1, volume=0.9)
    wood = os.path.join(work, "knock_wood.wav")
    kit.noise(wood, 0.06, colour="pinknoise", lowpass=1500, fade=0.05, volume=0.6)
    hit = os.path.join(work, "knock_hit.wav")
    kit.mix(hit, [knock, wood])
    gap = os.path.join(work, "knock_gap.wav")
    kit.noise(gap, 0.12, volume=0.0)
    out = os.path.join(work, "door.wav")
    kit.sequence(out, [hit, gap, hit, gap, creak(work)])
    return out


SOUNDS = {"thunder": thunder, "clap": clap, "snore": snore, "twinkle": twinkle, "creak": creak,
          "rustle": rustle, "ding": ding, "whoosh": whoosh, "door": door}


def make(work, out):
    folder = os.path.join(out, "ItsRaining")
    for name, maker in SOUNDS.items():
        kit.normalise(maker(work), os.path.join(folder, name + ".ogg"), lufs=-18)
