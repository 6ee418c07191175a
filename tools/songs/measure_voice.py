#!/usr/bin/env python3
"""Measures the singing voice of every rhyme score in this folder.

  pitch   aubiopitch (yinfft) over the dry vocal stem: the error in cents of each voiced
          frame in the held part of each note against the note the voice sings; the
          median per song (goal: at most 30 cents).
  words   pocketsphinx (en-us) over the sung stem and over the same words spoken by the
          same voice: the share of lyric words recognised in order in each, and the sung
          share against the spoken one (goal: at least 70 %; reported, never failed).
  timing  aubioonset over the stem: each lyric line's nearest onset to its time
          (goal: within 50 ms).

Exits 1 when the pitch or the timing goal is missed. Needs aubio-tools, pocketsphinx,
pocketsphinx-en-us, festival, festvox-us-slt-hts, abcmidi, sox and python3-numpy.

    python3 measure_voice.py [--only NAME]... [--keep DIR]
"""

import argparse
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_songs  # noqa: E402
import sing  # noqa: E402

PITCH_GOAL = 30.0
TIMING_GOAL = 0.050
WORDS_GOAL = 0.70
HOLD_START, HOLD_END = 0.06, 0.04   # the held part of a note, past its glide


def run(cmd):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if res.returncode != 0:
        raise RuntimeError("%s failed" % cmd[0])
    return res.stdout


def pitch_errors(wav, notes, transpose):
    out = run(["aubiopitch", "-i", wav, "-p", "yinfft", "-H", "256", "-s", "-50", "-u", "midi"])
    frames = np.array([[float(v) for v in l.split()] for l in out.splitlines() if l.strip()])
    errors = []
    for n in notes:
        sel = ((frames[:, 0] >= n["on"] + HOLD_START) & (frames[:, 0] <= n["off"] - HOLD_END)
               & (frames[:, 1] > 0))
        errors.extend((frames[sel, 1] - (n["pitch"] + transpose)) * 100)
    return np.abs(np.array(errors))


def recognise(wav, tmp, tag):
    w16 = os.path.join(tmp, tag + ".16k.wav")
    run(["sox", wav, "-r", "16000", "-c", "1", "-b", "16", w16])
    return run(["pocketsphinx_continuous", "-infile", w16, "-logfn", "/dev/null"]).split()


def share_in_order(expected, heard):
    """Share of `expected` words found in `heard` in order (longest common subsequence)."""
    a = [w.lower().strip("'") for w in expected]
    b = [w.lower().strip("'") for w in heard]
    table = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a)):
        for j in range(len(b)):
            table[i + 1][j + 1] = table[i][j] + 1 if a[i] == b[j] else max(table[i][j + 1], table[i + 1][j])
    return table[-1][-1] / max(1, len(a))


def onset_offsets(wav, line_times):
    out = run(["aubioonset", "-i", wav, "-O", "hfc", "-t", "0.2", "-s", "-55", "-M", "0.05"])
    onsets = np.array([float(v) for v in out.split()])
    return [float(onsets[np.argmin(np.abs(onsets - t))] - t) if len(onsets) else 1.0
            for t in line_times]


def measure(args):
    name, keep = args
    tmp = tempfile.mkdtemp(prefix="voice.%s." % name)
    try:
        mid = os.path.join(tmp, name + ".mid")
        make_songs.abc_to_midi(os.path.join(HERE, name + ".abc"), mid)
        midi = make_songs.Midi(mid)
        track = make_songs.lyric_lines(midi)[0][2]
        lines = sing.melody_lines(midi, track)
        seconds = midi.seconds(midi.last_note_off()) + 1.5
        y, transpose = sing.sing(name, lines, seconds, tmp)
        stem = os.path.join(tmp, name + ".vocal.wav")
        sing.write_wav(stem, y)
        spoken = os.path.join(tmp, name + ".spoken.wav")
        sing.write_wav(spoken, sing.speak(name, lines, tmp))
        if keep:
            shutil.copy(stem, os.path.join(keep, name + ".vocal.wav"))
            shutil.copy(spoken, os.path.join(keep, name + ".spoken.wav"))

        notes = [n for line in lines for n in line]
        errors = pitch_errors(stem, notes, transpose)
        words = [w for line in lines for w, _ in sing.words_of(line)]
        sung_words = recognise(stem, tmp, "sung")
        spoken_words = recognise(spoken, tmp, "spoken")
        offsets = onset_offsets(stem, [line[0]["on"] for line in lines])
        return {"name": name, "transpose": transpose,
                "pitch_median": float(np.median(errors)) if len(errors) else float("inf"),
                "pitch_frames": int(len(errors)),
                "pitch_within_50": float(np.mean(errors <= 50)) if len(errors) else 0.0,
                "sung_share": share_in_order(words, sung_words),
                "spoken_share": share_in_order(words, spoken_words),
                "timing_worst": max(abs(o) for o in offsets),
                "timing_within": sum(abs(o) <= TIMING_GOAL for o in offsets),
                "lines": len(offsets)}
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", action="append", metavar="NAME")
    parser.add_argument("--keep", metavar="DIR", help="keep the vocal and spoken stems here")
    parser.add_argument("--skip-without-tools", action="store_true",
                        help="exit 77 (skipped) when a measuring tool is not installed")
    args = parser.parse_args()
    for tool in ("aubiopitch", "aubioonset", "pocketsphinx_continuous", "festival", "abc2midi", "sox"):
        if shutil.which(tool) is None:
            print("measure_voice: %s not found (aubio-tools, pocketsphinx, pocketsphinx-en-us, "
                  "festival, festvox-us-slt-hts, abcmidi, sox)" % tool)
            return 77 if args.skip_without_tools else 2
    for folder in (sing.VOICE_DIR, "/usr/share/pocketsphinx/model/en-us"):
        if not os.path.isdir(folder):
            print("measure_voice: %s missing (festvox-us-slt-hts, pocketsphinx-en-us)" % folder)
            return 77 if args.skip_without_tools else 2
    names = [n for n in make_songs.song_names() if not args.only or n in args.only]
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    with multiprocessing.Pool(max(1, min(len(names), os.cpu_count() or 1, 5))) as pool:
        results = pool.map(measure, [(n, args.keep) for n in names])

    print("%-18s %6s %12s %10s %8s %8s %8s %14s" % ("song", "octave", "pitch cents", "<=50 c",
                                                   "sung", "spoken", "ratio", "timing worst"))
    for r in results:
        ratio = r["sung_share"] / r["spoken_share"] if r["spoken_share"] else 0.0
        r["ratio"] = ratio
        print("%-18s %+6d %12.1f %9.0f%% %7.0f%% %7.0f%% %7.0f%% %8.0f ms %d/%d" % (
            r["name"], r["transpose"] // 12, r["pitch_median"], 100 * r["pitch_within_50"],
            100 * r["sung_share"], 100 * r["spoken_share"], 100 * ratio,
            1000 * r["timing_worst"], r["timing_within"], r["lines"]))
    worst_pitch = max(results, key=lambda r: r["pitch_median"])
    worst_words = min(results, key=lambda r: r["ratio"])
    worst_time = max(results, key=lambda r: r["timing_worst"])
    sung = np.mean([r["sung_share"] for r in results])
    spoken = np.mean([r["spoken_share"] for r in results])
    print("pitch: worst median %.1f cents (%s), goal <= %.0f" % (worst_pitch["pitch_median"],
                                                                 worst_pitch["name"], PITCH_GOAL))
    print("words: sung %.0f %% / spoken %.0f %% = %.0f %% overall; worst %s at %.0f %%; goal >= %.0f %%"
          % (100 * sung, 100 * spoken, 100 * sung / max(spoken, 1e-9), worst_words["name"],
             100 * worst_words["ratio"], 100 * WORDS_GOAL))
    print("timing: worst line start %.0f ms (%s), goal <= %.0f ms" % (
        1000 * worst_time["timing_worst"], worst_time["name"], 1000 * TIMING_GOAL))
    failed = worst_pitch["pitch_median"] > PITCH_GOAL or worst_time["timing_worst"] > TIMING_GOAL
    print("voice goals met" if not failed else "voice goals missed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
