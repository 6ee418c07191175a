#!/usr/bin/env python3
"""Jack and Jill's sound effects, synthesised with sox: the vehicles, the animals, the well,
the chimney and the three children's reactions. Voices are a buzzing source through vowel
formants (parallel band-passes), which is what makes a moo sound like a moo."""
import os
import subprocess

def sox(*args):
    subprocess.run(["sox", *map(str, args)], check=True, stderr=subprocess.DEVNULL)


class Work:
    def __init__(self, folder):
        self.folder = folder
        self.n = 0

    def tmp(self):
        self.n += 1
        return os.path.join(self.folder, "part%d.wav" % self.n)


def mix(w, parts, out=None):
    out = out or w.tmp()
    if len(parts) == 1:
        sox(parts[0], out)
    else:
        sox("-m", *parts, out)
    return out


def chain(w, parts, out=None):
    out = out or w.tmp()
    sox(*parts, out)
    return out


def voice(w, seconds, pitch, formants, fade=(0.06, 0.3), tremolo=None, vibrato=None, noise=0.0):
    """A voiced sound: a sawtooth at `pitch` ("from-to" glides) through (centre Hz, width Hz,
    gain dB) formants, with an optional quaver (tremolo rate, depth %)."""
    src = w.tmp()
    cmd = ["-n", "-r", 44100, "-c", 1, src, "synth", seconds, "sawtooth", pitch]
    if vibrato:
        cmd += ["synth", seconds, "sine", "fmod", vibrato]
    sox(*cmd, "gain", -6)
    if noise:
        breath = w.tmp()
        sox("-n", "-r", 44100, "-c", 1, breath, "synth", seconds, "pinknoise", "gain", noise)
        src = mix(w, [src, breath])
    bands = []
    for centre, width, gain in formants:
        b = w.tmp()
        sox(src, b, "bandpass", centre, "%dh" % width, "bandpass", centre, "%dh" % width, "gain", gain)
        bands.append(b)
    out = mix(w, bands)
    shaped = w.tmp()
    fx = []
    if tremolo:
        fx += ["tremolo", tremolo[0], tremolo[1]]
    sox(out, shaped, *fx, "fade", "q", fade[0], seconds, fade[1])
    return shaped


def noise_burst(w, seconds, colour, fx, fade=(0.01, 0.2)):
    out = w.tmp()
    sox("-n", "-r", 44100, "-c", 1, out, "synth", seconds, colour, *fx, "fade", "q", fade[0], seconds, fade[1])
    return out


def tone(w, seconds, shape, freq, fx=(), fade=(0.01, 0.05)):
    out = w.tmp()
    sox("-n", "-r", 44100, "-c", 1, out, "synth", seconds, shape, freq, *fx, "fade", "q", fade[0], seconds, fade[1])
    return out


def silence(w, seconds):
    out = w.tmp()
    sox("-n", "-r", 44100, "-c", 1, out, "trim", 0, seconds)
    return out


def at(w, part, offset):
    """The part delayed by offset seconds."""
    out = w.tmp()
    sox(part, out, "pad", offset, 0)
    return out


# ---- the sounds ----

def moo(w):
    # "mmm" hum, then a long falling "ooo"
    m = voice(w, 0.35, "150-140", [(250, 150, -8), (2500, 400, -30)], fade=(0.08, 0.05))
    oo = voice(w, 1.5, "140-100", [(320, 160, 0), (800, 200, -6), (2300, 300, -20)], fade=(0.05, 0.5),
               vibrato="4.5", noise=-36)
    return chain(w, [m, oo])


def baa(w):
    b = noise_burst(w, 0.04, "brownnoise", ["lowpass", 400, "gain", -14], fade=(0.0, 0.03))
    aa = voice(w, 1.0, "300-270", [(750, 180, 0), (1150, 200, -3), (2450, 300, -12)], fade=(0.03, 0.35),
               tremolo=(7, 30), noise=-34)
    # its formants stack into sharp peaks: even them out so it can be as loud as the rest
    out = w.tmp()
    sox(b, aa, out, "compand", "0.002,0.1", "-60,-60,-24,-24,0,-12", 6)
    return out


def bleat(w):
    # the goat's quavering "meh-eh-eh": higher and faster than the sheep
    m = voice(w, 0.12, "420", [(280, 120, 0)], fade=(0.03, 0.03))
    eh = voice(w, 0.9, "470-430", [(560, 160, 0), (1800, 300, -4), (2600, 300, -12)], fade=(0.02, 0.3),
               tremolo=(13, 80), noise=-30)
    return chain(w, [m, eh])


def bus(w):
    # two toots of the horn, then the engine chugging away
    horn = lambda: mix(w, [tone(w, 0.22, "square", 392, ["lowpass", 2500, "gain", -10]),
                           tone(w, 0.22, "square", 494, ["lowpass", 2500, "gain", -10])])
    toots = chain(w, [horn(), silence(w, 0.08), horn()])
    engine = mix(w, [tone(w, 5.2, "sawtooth", "48-60", ["lowpass", 300, "tremolo", 9, 70, "gain", -2], fade=(0.3, 1.2)),
                     noise_burst(w, 5.2, "brownnoise", ["lowpass", 500, "tremolo", 9, 60, "gain", -10], fade=(0.3, 1.2))])
    return mix(w, [toots, at(w, engine, 0.45)])


def propeller(w):
    # a buzzing motor: the blades chop the hum 22 times a second (loops seamlessly)
    hum = tone(w, 2.0, "sawtooth", 110, ["lowpass", 1200, "tremolo", 22, 85], fade=(0, 0))
    air = noise_burst(w, 2.0, "pinknoise", ["bandpass", 600, "800h", "tremolo", 22, 90, "gain", -12], fade=(0, 0))
    return mix(w, [hum, air])


def burner(w):
    # the balloon's flame: a roaring "fwoosh"
    roar = noise_burst(w, 1.6, "brownnoise", ["lowpass", 900, "highpass", 80, "tremolo", 31, 25], fade=(0.15, 0.7))
    hiss = noise_burst(w, 1.6, "whitenoise", ["bandpass", 3000, "2000h", "gain", -14], fade=(0.2, 0.8))
    return mix(w, [roar, hiss])


def well(w):
    # the winch creaks round twice, then the bucket splashes into the water
    def creak():
        return tone(w, 0.45, "square", "520-760", ["tremolo", 38, 90, "bandpass", 700, "600h", "gain", -8],
                    fade=(0.05, 0.1))
    crank = chain(w, [creak(), silence(w, 0.1), creak()])
    splash = mix(w, [noise_burst(w, 0.9, "whitenoise", ["highpass", 800, "lowpass", 6000], fade=(0.0, 0.8)),
                     noise_burst(w, 0.5, "brownnoise", ["lowpass", 300, "gain", 3], fade=(0.0, 0.45))])
    drips = [at(w, tone(w, 0.08, "sine", "1400-2000", ["gain", -14], fade=(0.0, 0.06)), 0.9 + 0.22 * i)
             for i in range(3)]
    return mix(w, [crank, at(w, splash, 1.15)] + [at(w, d, 1.15) for d in drips])


def chimney(w):
    # soft "puff ... puff ... puff" while the smoke rises
    puffs = [at(w, noise_burst(w, 0.35, "brownnoise", ["lowpass", 450, "gain", 2], fade=(0.03, 0.3)), 0.7 * i)
             for i in range(5)]
    return mix(w, puffs)


def jump(w):
    # Jack's hop: a springy "boing"
    return tone(w, 0.7, "sine", "180-520", ["tremolo", 18, 40, "gain", -3], fade=(0.0, 0.5))


def twirl(w):
    # Jill's spin: a bright rising "wheee" of little bells
    notes = [523, 659, 784, 1047, 1319]
    bells = [at(w, tone(w, 0.5, "sine", f, ["gain", -6], fade=(0.0, 0.45)), 0.11 * i) for i, f in enumerate(notes)]
    return mix(w, bells)


def slosh(w):
    # the pail's water sloshing over
    wave = noise_burst(w, 0.9, "pinknoise", ["bandpass", 900, "1200h", "tremolo", 5, 70], fade=(0.05, 0.5))
    drop = tone(w, 0.12, "sine", "900-1600", ["gain", -10], fade=(0.0, 0.1))
    return mix(w, [wave, at(w, drop, 0.55), at(w, drop, 0.75)])


LUFS = -18

SOUNDS = {
    "moo": moo, "baa": baa, "bleat": bleat, "bus": bus, "propeller": propeller, "burner": burner,
    "well": well, "chimney": chimney, "jump": jump, "twirl": twirl, "slosh": slosh,
}


def make(work, out):
    """Writes every sound as out/JackAndJill/<name>.ogg at the songs' loudness."""
    import sound_kit
    for name, maker in SOUNDS.items():
        w = Work(work)
        wav = os.path.join(work, name + ".wav")
        sox(maker(w), wav, "gain", "-n", -3)  # near full scale first: loudnorm then needs only a small gain
        ogg = os.path.join(out, "JackAndJill", name + ".ogg")
        if abs(sound_kit.normalise(wav, ogg, lufs=LUFS) - LUFS) > 1:
            # loudnorm misjudges some very short, steady sounds: a measured plain gain instead
            level, _ = sound_kit.loudness(wav)
            even = os.path.join(work, name + ".even.wav")
            sox(wav, even, "gain", round(LUFS - level, 2))
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", even, "-ar", "44100", "-ac", "1",
                            "-c:a", "libvorbis", "-q:a", "4", "-map_metadata", "-1", "-fflags", "+bitexact", ogg],
                           check=True)
