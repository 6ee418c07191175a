"""Humpty Dumpty's sounds: the carriage's clip-clop and wheels, the bird's song, Humpty's
wobble, the horse's whinny, the soldier's drum, the crown's fanfare and the chimney's puff."""
import os

import sound_kit as kit


def clip_clop(work, seconds):
    """Hooves: a hollow high 'clip' and a lower 'clop', four steps a second."""
    kit.tone(os.path.join(work, "clip.wav"), 1500, 0.05, shape="sine", bend_to=700, fade=0.04, volume=0.9)
    kit.tone(os.path.join(work, "clop.wav"), 1000, 0.06, shape="sine", bend_to=450, fade=0.05, volume=0.9)
    kit.noise(os.path.join(work, "gap.wav"), 0.2, volume=0.0)
    kit.noise(os.path.join(work, "gap2.wav"), 0.19, volume=0.0)
    step = os.path.join(work, "step.wav")
    kit.sequence(step, [os.path.join(work, "clip.wav"), os.path.join(work, "gap.wav"),
                        os.path.join(work, "clop.wav"), os.path.join(work, "gap2.wav")])
    hooves = os.path.join(work, "hooves.wav")
    kit.effect(step, hooves, "repeat", max(0, int(seconds / 0.5) - 1))
    return hooves


def carriage(work):
    hooves = clip_clop(work, 2.0)
    # Wheels on cobbles: a low rumble that rattles.
    wheels = os.path.join(work, "wheels.wav")
    kit.noise(wheels, 2.0, colour="brownnoise", lowpass=400, fade=0.0, volume=0.5)
    rattled = os.path.join(work, "wheels_rattle.wav")
    kit.effect(wheels, rattled, "tremolo", 9, 60)
    out = os.path.join(work, "carriage.wav")
    kit.mix(out, [hooves, rattled])
    return out


def bird(work):
    """A little song: rising and falling chirps with a trill, about four seconds (it loops)."""
    parts = []
    notes = [(2600, 3400, 0.09), (3400, 2800, 0.08), (2900, 3900, 0.1), (3000, 3000, 0.05), (3000, 3000, 0.05),
             (3200, 4200, 0.12), (4000, 3000, 0.1)]
    for phrase in range(3):
        for i, (a, b, d) in enumerate(notes):
            p = os.path.join(work, "chirp%d_%d.wav" % (phrase, i))
            kit.tone(p, a + phrase * 150, d, bend_to=b + phrase * 150, fade=d / 2, volume=0.7)
            parts.append(p)
            g = os.path.join(work, "cgap%d_%d.wav" % (phrase, i))
            kit.noise(g, 0.04 + 0.03 * (i % 3), volume=0.0)
            parts.append(g)
        g = os.path.join(work, "pgap%d.wav" % phrase)
        kit.noise(g, 0.5, volume=0.0)
        parts.append(g)
    out = os.path.join(work, "bird.wav")
    kit.sequence(out, parts)
    return out


def wobble(work):
    """A slide whistle up and down: Humpty wobbles."""
    up = os.path.join(work, "whistle_up.wav")
    down = os.path.join(work, "whistle_down.wav")
    kit.tone(up, 500, 0.35, bend_to=1200, fade=0.02, volume=0.6)
    kit.tone(down, 1200, 0.55, bend_to=300, fade=0.2, volume=0.6)
    seq = os.path.join(work, "whistle.wav")
    kit.sequence(seq, [up, down])
    out = os.path.join(work, "wobble.wav")
    kit.effect(seq, out, "tremolo", 7, 40)
    return out


def whinny(work):
    """A horse's whinny: a wavering nasal cry falling in pitch."""
    raw = os.path.join(work, "whinny_raw.wav")
    kit.tone(raw, 1100, 1.1, shape="sawtooth", bend_to=500, fade=0.4, volume=0.5)
    out = os.path.join(work, "whinny.wav")
    kit.effect(raw, out, "bandpass", 1400, "1.5q", "tremolo", 14, 70, "flanger")
    return out


def drum(work):
    """The soldier's drum: a roll and two beats."""
    hit = os.path.join(work, "hit.wav")
    kit.tone(hit, 180, 0.12, bend_to=90, fade=0.1, volume=0.9)
    snare = os.path.join(work, "snare.wav")
    kit.noise(snare, 0.08, colour="whitenoise", highpass=1200, fade=0.07, volume=0.6)
    beat = os.path.join(work, "beat.wav")
    kit.mix(beat, [hit, snare])
    gap = os.path.join(work, "dgap.wav")
    kit.noise(gap, 0.04, volume=0.0)
    parts = [beat, gap] * 6
    gap2 = os.path.join(work, "dgap2.wav")
    kit.noise(gap2, 0.2, volume=0.0)
    parts += [gap2, beat, gap2, beat]
    out = os.path.join(work, "drum.wav")
    kit.sequence(out, parts)
    return out


def fanfare(work):
    """Ta-ta-taaa: a little royal fanfare in brassy square waves."""
    notes = [(523.25, 0.16), (523.25, 0.16), (659.25, 0.16), (783.99, 0.6)]
    parts = []
    for i, (f, d) in enumerate(notes):
        p = os.path.join(work, "fan%d.wav" % i)
        kit.chord(p, [f, f * 2, f * 1.5], d, shape="square", fade=min(0.1, d / 2), volume=0.5)
        parts.append(p)
        g = os.path.join(work, "fgap%d.wav" % i)
        kit.noise(g, 0.04, volume=0.0)
        parts.append(g)
    seq = os.path.join(work, "fanfare_dry.wav")
    kit.sequence(seq, parts)
    out = os.path.join(work, "fanfare.wav")
    kit.effect(seq, out, "lowpass", 3000, "reverb", 30)
    return out


def puff(work):
    """The chimney's puff of smoke."""
    out = os.path.join(work, "puff.wav")
    kit.noise(out, 0.45, colour="pinknoise", lowpass=900, fade=0.35, volume=0.8)
    return out


def thud(work):
    """Two dull thuds on the brick wall (long enough to measure its loudness)."""
    low = os.path.join(work, "thud_low.wav")
    kit.tone(low, 110, 0.3, bend_to=55, fade=0.25, volume=0.9)
    grit = os.path.join(work, "thud_grit.wav")
    kit.noise(grit, 0.12, colour="brownnoise", lowpass=900, fade=0.1, volume=0.7)
    one = os.path.join(work, "thud_one.wav")
    kit.mix(one, [low, grit])
    gap = os.path.join(work, "thud_gap.wav")
    kit.noise(gap, 0.12, volume=0.0)
    out = os.path.join(work, "thud.wav")
    kit.sequence(out, [one, gap, one])
    return out


SOUNDS = {"carriage": carriage, "bird": bird, "wobble": wobble, "whinny": whinny, "drum": drum,
          "fanfare": fanfare, "puff": puff, "thud": thud}


def make(work, out):
    folder = os.path.join(out, "HumptyDumpty")
    for name, maker in SOUNDS.items():
        kit.normalise(maker(work), os.path.join(folder, name + ".ogg"), lufs=-18)
