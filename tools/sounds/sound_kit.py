"""Sound effects made with sox, normalised by measured loudness (EBU R128) with ffmpeg.

Each maker writes a WAV into a work folder; normalise() turns it into the OGG that ships.
    kit.tone(w("boing.wav"), 220, 0.4, bend_to=440, fade=0.1)
    kit.normalise(w("boing.wav"), "assets/Audio/JackAndJill/boing.ogg", lufs=-18)
"""
import json
import os
import re
import subprocess

RATE = 44100


def sox(*args):
    subprocess.run(["sox", "-q"] + [str(a) for a in args], check=True)


def _synth(path, seconds, generator, effects=()):
    sox("-n", "-r", RATE, "-c", 1, "-b", 16, path, "synth", seconds, *generator, *effects)


def tone(path, freq, seconds, shape="sine", bend_to=None, fade=0.05, volume=0.6):
    """One note (sine, square, triangle, sawtooth), optionally gliding to bend_to Hz."""
    f = "%g" % freq if bend_to is None else "%g:%g" % (freq, bend_to)
    _synth(path, seconds, [shape, f], ["vol", volume, "fade", "q", min(0.01, seconds / 4), seconds, fade])


def chord(path, freqs, seconds, shape="sine", fade=0.2, volume=0.5):
    """Several notes at once."""
    gen = []
    for f in freqs:
        gen += [shape, "%g" % f]
    _synth(path, seconds, gen, ["vol", volume / max(1, len(freqs)) * 2, "fade", "q", 0.01, seconds, fade])


def noise(path, seconds, colour="pinknoise", lowpass=None, highpass=None, fade=0.05, volume=0.4):
    """Noise (whitenoise, pinknoise, brownnoise), filtered: rain, wind, splashes."""
    effects = []
    if highpass:
        effects += ["highpass", highpass]
    if lowpass:
        effects += ["lowpass", lowpass]
    _synth(path, seconds, [colour], effects + ["vol", volume, "fade", "q", 0.01, seconds, fade])


def pluck(path, freq, seconds=0.6, volume=0.6):
    """A plucked string."""
    _synth(path, seconds, ["pluck", "%g" % freq], ["vol", volume, "fade", "q", 0.005, seconds, seconds * 0.6])


def sequence(path, parts, gap=0.0):
    """Files one after another, with gap seconds of silence between them."""
    args = []
    for i, p in enumerate(parts):
        args.append(p)
    if gap:
        pad = path + ".gap.wav"
        _synth(pad, gap, ["sine", "0"], ["vol", 0])
        args = [x for p in parts for x in (p, pad)][:-1]
    sox(*args, path)


def mix(path, parts):
    """Files played together."""
    sox("-m", *parts, path)


def effect(src, path, *effects):
    """Any sox effects on a file: effect(a, b, "reverb", 40), effect(a, b, "pitch", 300)."""
    sox(src, path, *effects)


def loudness(path):
    """Integrated loudness (LUFS) and true peak (dBTP) as ffmpeg's ebur128 measures them."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"],
                       capture_output=True, text=True, check=True)
    summary = r.stderr[r.stderr.rfind("Summary:"):]
    i = float(re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary).group(1))
    peak = re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    return i, float(peak.group(1)) if peak else float("-inf")


def normalise(path, out=None, lufs=-18.0, true_peak=-1.5):
    """Writes out (default: path with .ogg) at the integrated loudness lufs, measured first
    (two-pass loudnorm, linear gain), as Vorbis OGG. Returns the measured loudness after."""
    out = out or os.path.splitext(path)[0] + ".ogg"
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    target = "I=%g:TP=%g:LRA=20" % (lufs, true_peak)
    first = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "loudnorm=%s:print_format=json" % target,
                            "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    m = json.loads(first[first.rfind("{"):first.rfind("}") + 1])
    second = ("loudnorm=%s:measured_I=%s:measured_TP=%s:measured_LRA=%s:measured_thresh=%s:offset=%s:linear=true"
              % (target, m["input_i"], m["input_tp"], m["input_lra"], m["input_thresh"], m["target_offset"]))
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-af", second,
                    "-ar", str(RATE), "-ac", "1", "-c:a", "libvorbis", "-q:a", "4", "-map_metadata", "-1",
                    "-fflags", "+bitexact", out], check=True)
    return loudness(out)[0]
