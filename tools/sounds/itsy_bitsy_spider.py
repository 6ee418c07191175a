"""Itsy Bitsy Spider's sounds: the dragonflies' buzzing wings, the fish's splash, the rain
that the story brings, the short shower of the spider's tap, the watering can's sprinkle, the
flower's bloom, the sun's shine and the cloud's puff."""
import os

import sound_kit as kit


def buzz(work):
    """Fast-beating wings: a low sawtooth hum fluttering at wing speed."""
    hum = os.path.join(work, "hum.wav")
    kit.tone(hum, 140, 1.2, shape="sawtooth", bend_to=170, fade=0.3, volume=0.5)
    air = os.path.join(work, "wingair.wav")
    kit.noise(air, 1.2, colour="pinknoise", highpass=800, lowpass=4000, fade=0.3, volume=0.15)
    both = os.path.join(work, "buzz_raw.wav")
    kit.mix(both, [hum, air])
    out = os.path.join(work, "buzz.wav")
    kit.effect(both, out, "tremolo", 38, 80, "lowpass", 2500)
    return out


def splash(work):
    """A plop into the water and the spray falling back."""
    plop = os.path.join(work, "plop.wav")
    kit.tone(plop, 700, 0.12, bend_to=180, fade=0.06, volume=0.8)
    spray = os.path.join(work, "spray.wav")
    kit.noise(spray, 0.9, colour="whitenoise", highpass=1200, lowpass=7000, fade=0.7, volume=0.3)
    drips = []
    for i, f in enumerate([1200, 950, 1400]):
        d = os.path.join(work, "drip%d.wav" % i)
        kit.tone(d, f, 0.08, bend_to=f * 1.8, fade=0.04, volume=0.4)
        rest = os.path.join(work, "driprest%d.wav" % i)
        kit.noise(rest, 0.12 + 0.05 * i, volume=0.0)
        drips += [rest, d]
    tail = os.path.join(work, "drips.wav")
    kit.sequence(tail, drips)
    head = os.path.join(work, "splash_head.wav")
    kit.mix(head, [plop, spray])
    out = os.path.join(work, "splash.wav")
    kit.sequence(out, [head, tail])
    return out


def rain(work, seconds=4.0, name="rain"):
    """Steady rain: soft hiss with pattering drops in it (it loops)."""
    hiss = os.path.join(work, name + "_hiss.wav")
    kit.noise(hiss, seconds, colour="pinknoise", highpass=400, lowpass=6000, fade=0.01, volume=0.25)
    patter = os.path.join(work, name + "_patter.wav")
    kit.noise(patter, seconds, colour="whitenoise", highpass=2000, lowpass=8000, fade=0.01, volume=0.2)
    crackle = os.path.join(work, name + "_crackle.wav")
    kit.effect(patter, crackle, "tremolo", 17, 90)
    out = os.path.join(work, name + ".wav")
    kit.mix(out, [hiss, crackle])
    return out


def shower(work):
    """A short shower that comes and goes."""
    raw = rain(work, 2.4, "shower")
    out = os.path.join(work, "shower_faded.wav")
    kit.effect(raw, out, "fade", "t", 0.4, 2.4, 0.8)
    return out


def sprinkle(work):
    """Water trickling from the can's rose: bright bubbling noise with little drops."""
    stream = os.path.join(work, "stream.wav")
    kit.noise(stream, 2.0, colour="whitenoise", highpass=2500, lowpass=9000, fade=0.5, volume=0.18)
    bubbles = os.path.join(work, "bubbles.wav")
    kit.effect(stream, bubbles, "tremolo", 11, 70)
    drops = []
    for i, f in enumerate([1800, 2200, 1600, 2500, 2000, 1700]):
        d = os.path.join(work, "sdrop%d.wav" % i)
        kit.tone(d, f, 0.06, bend_to=f * 1.5, fade=0.03, volume=0.3)
        rest = os.path.join(work, "sdroprest%d.wav" % i)
        kit.noise(rest, 0.22 + 0.03 * (i % 3), volume=0.0)
        drops += [rest, d]
    dripping = os.path.join(work, "sdrops.wav")
    kit.sequence(dripping, drops)
    out = os.path.join(work, "sprinkle.wav")
    kit.mix(out, [bubbles, dripping])
    return out


def bloom(work):
    """The flower opening: a soft rising harp."""
    parts = []
    for i, f in enumerate([523, 659, 784, 1047]):
        p = os.path.join(work, "bloom%d.wav" % i)
        kit.pluck(p, f, 0.16 if i < 3 else 0.8, volume=0.6)
        parts.append(p)
    dry = os.path.join(work, "bloom_dry.wav")
    kit.sequence(dry, parts)
    out = os.path.join(work, "bloom.wav")
    kit.effect(dry, out, "reverb", 40)
    return out


def shine(work):
    """The sun's warm shimmer: a bright chord swelling in."""
    raw = os.path.join(work, "shine_raw.wav")
    kit.chord(raw, [784, 988, 1175, 1568], 1.4, fade=0.6, volume=0.4)
    out = os.path.join(work, "shine.wav")
    kit.effect(raw, out, "fade", "t", 0.3, 1.4, 0.6, "tremolo", 6, 30, "reverb", 40)
    return out


def puff(work):
    """A soft cloud puff: a breathy whoosh with a low hum."""
    air = os.path.join(work, "puff_air.wav")
    kit.noise(air, 0.8, colour="pinknoise", lowpass=1500, fade=0.5, volume=0.6)
    hum = os.path.join(work, "puff_hum.wav")
    kit.tone(hum, 220, 0.8, bend_to=160, fade=0.5, volume=0.3)
    out = os.path.join(work, "puff.wav")
    kit.mix(out, [air, hum])
    return out


SOUNDS = {"buzz": buzz, "splash": splash, "rain": rain, "shower": shower, "sprinkle": sprinkle, "bloom": bloom,
          "shine": shine, "puff": puff}


def make(work, out):
    folder = os.path.join(out, "ItsyBitsySpider")
    for name, maker in SOUNDS.items():
        kit.normalise(maker(work), os.path.join(folder, name + ".ogg"), lufs=-18)
