#!/usr/bin/env python3
"""The singing voice: a vocal line made from a score's melody and its w: syllables.

Festival speaks each lyric line with the CMU US SLT HTS voice and reports every phone
with its syllable and word. Each score syllable is matched to the spoken syllables of its
word; its phones are then laid out on the note (onset consonants just before the note's
onset, the vowel held to the next note, coda consonants at the end) and resynthesised by
pitch-synchronous overlap-add at the note's pitch, with short glides between notes and a
gentle vibrato on long notes. Each line is one continuous pass, so syllables join without
clicks.

Needs festival, festvox-us-slt-hts and python3-numpy (Debian). Used by make_songs.py.
"""

import os
import re
import subprocess
import wave

import numpy as np

VOICE = "voice_cmu_us_slt_arctic_hts"
VOICE_DIR = "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts"
VOICE_CREDIT = ("CMU US SLT HTS voice (Debian festvox-us-slt-hts), (c) 2003 Carnegie Mellon "
                "University, free licence: use, copy, change and share with its notice kept")
RATE = 32000            # the HTS voice's own rate
SPEAK_STRETCH = 1.5     # Festival's Duration_Stretch: slower speech, longer vowels
FRAME = 160             # analysis hop: 5 ms
SONORANTS = {"l", "r", "m", "n", "ng", "w", "y", "er"}
VOWEL_RANGE = (58.0, 70.0)  # the MIDI range the voice sings in comfortably (A#3..A#4)


class VoiceError(Exception):
    pass


# ---------------------------------------------------------------- score side

def melody_lines(midi, track):
    """[[note]] per w: line; note = dict(on, off, pitch, text, word_start)."""
    events = midi.tracks[track]
    offs = {}
    ons = []
    for t, kind, value in events:
        if kind == "on":
            ons.append((t, value))
    sounding = {}
    for t, kind, value in events:
        if kind == "on":
            sounding.setdefault(value, []).append(t)
        elif kind == "off" and sounding.get(value):
            offs[(sounding[value].pop(0), value)] = t
    pitch_at = {}
    for t, value in ons:
        pitch_at.setdefault(t, (value, offs.get((t, value), t)))
    lines = []
    pending = False
    for t, kind, text in events:
        if kind != "text" or text.startswith("@"):
            continue
        if t not in pitch_at:
            if text in ("/", "\\"):
                pending = True
            continue
        starts = pending or not lines
        if text[:1] in ("/", "\\"):
            starts = True
            text = text[1:]
        pending = False
        (channel, pitch), off = pitch_at[t]
        note = {"on": midi.seconds(t), "off": midi.seconds(off), "pitch": pitch,
                "text": text.strip(), "word_start": starts or text.startswith(" ")}
        if starts:
            lines.append([note])
        else:
            lines[-1].append(note)
    return lines


def words_of(line):
    """[(word text, [note indexes])] of a line."""
    words = []
    for i, note in enumerate(line):
        if note["word_start"] or not words:
            words.append([note["text"], [i]])
        else:
            words[-1][0] += note["text"]
            words[-1][1].append(i)
    return [(re.sub(r"[^A-Za-z']", "", w).lower(), idx) for w, idx in words]


def transposition(lines):
    """Octaves (as semitones) that bring the melody into the voice's range."""
    pitches = sorted(n["pitch"] for line in lines for n in line)
    median = pitches[len(pitches) // 2]
    best = min((-24, -12, 0, 12), key=lambda s: abs(median + s - sum(VOWEL_RANGE) / 2))
    return best


# ---------------------------------------------------------------- Festival

def festival_lines(texts, tmp, stretch=SPEAK_STRETCH, tag="line"):
    """Speaks each text; returns [(wav path, [[word name, [[phone, vc, start, end]]]])]."""
    script = [f"({VOICE})", f"(Parameter.set 'Duration_Stretch {stretch})",
              "(define (dump utt path)"
              " (let ((fd (fopen path \"w\")))"
              "  (mapcar (lambda (w)"
              "   (format fd \"W %s\\n\" (item.name w))"
              "   (mapcar (lambda (syl)"
              "     (format fd \"S\\n\")"
              "     (mapcar (lambda (seg) (format fd \"P %s %s %f %f\\n\" (item.name seg)"
              "       (item.feat seg \"ph_vc\") (item.feat seg \"segment_start\") (item.feat seg \"end\")))"
              "      (item.daughters syl)))"
              "    (item.daughters (item.relation w 'SylStructure))))"
              "   (utt.relation.items utt 'Word))"
              "  (fclose fd)))"]
    outs = []
    for i, text in enumerate(texts):
        wav = os.path.join(tmp, "%s%02d.wav" % (tag, i))
        seg = os.path.join(tmp, "%s%02d.seg" % (tag, i))
        quoted = text.replace("\\", "").replace('"', "")
        script.append(f'(set! utt (Utterance Text "{quoted}"))(utt.synth utt)'
                      f'(utt.save.wave utt "{wav}" \'riff)(dump utt "{seg}")')
        outs.append((wav, seg))
    path = os.path.join(tmp, tag + ".scm")
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    res = subprocess.run(["festival", "--batch", path], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    if res.returncode != 0:
        raise VoiceError("festival failed:\n" + res.stdout)
    result = []
    for wav, seg in outs:
        words = []
        with open(seg) as f:
            for row in f:
                parts = row.split()
                if parts[0] == "W":
                    words.append([parts[1], []])
                elif parts[0] == "S":
                    words[-1][1].append([])
                else:
                    words[-1][1][-1].append([parts[1], parts[2], float(parts[3]), float(parts[4])])
        result.append((wav, words))
    return result


def read_wav(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise VoiceError("%s: expected 16-bit mono" % path)
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
    if rate != RATE:
        raise VoiceError("%s: %d Hz, expected %d" % (path, rate, RATE))
    return x


def write_wav(path, x, rate=RATE):
    y = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(y.tobytes())


# ---------------------------------------------------------------- syllables

def is_nucleus(phone):
    return phone[1] == "+"


def split_word(syllables, count):
    """Regroups a spoken word's syllables (lists of phones) into `count` sung ones."""
    if len(syllables) == count:
        return syllables
    if len(syllables) > count:
        head = syllables[:count - 1]
        tail = [p for s in syllables[count - 1:] for p in s]
        return head + [tail]
    phones = [list(p) for s in syllables for p in s]
    # Nuclei: the vowels, then sonorant consonants after the last vowel, then halves of
    # the longest vowel.
    nuclei = [i for i, p in enumerate(phones) if is_nucleus(p)]
    extra = [i for i, p in enumerate(phones) if p[0] in SONORANTS and not is_nucleus(p)
             and (not nuclei or i > nuclei[-1])]
    while len(nuclei) < count and extra:
        i = extra.pop(0)
        phones[i][1] = "+"
        nuclei = sorted(nuclei + [i])
    while len(nuclei) < count:
        i = max(nuclei, key=lambda k: phones[k][3] - phones[k][2])
        name, vc, a, b = phones[i]
        mid = (a + b) / 2
        phones[i:i + 1] = [[name, "+", a, mid], [name, "+", mid, b]]
        nuclei = [k for k, p in enumerate(phones) if is_nucleus(p)]
    groups = []
    start = 0
    for j in range(count - 1):
        between = nuclei[j + 1] - nuclei[j] - 1
        end = nuclei[j] + 1 + between // 2
        groups.append(phones[start:end])
        start = end
    groups.append(phones[start:])
    return groups


def syllable_parts(phones):
    """(onset, nucleus, coda) analysis spans (start, end) in seconds; onset/coda may be empty."""
    vowels = [i for i, p in enumerate(phones) if is_nucleus(p)]
    if not vowels:
        vowels = [max(range(len(phones)), key=lambda k: phones[k][3] - phones[k][2])]
    a, b = vowels[0], vowels[-1]
    start, end = phones[0][2], phones[-1][3]
    return (start, phones[a][2]), (phones[a][2], phones[b][3]), (phones[b][3], end)


# ---------------------------------------------------------------- analysis

def frame_f0(x):
    """f0 (Hz, 0 where unvoiced) every FRAME samples."""
    win = 1024
    lag_min, lag_max = RATE // 520, RATE // 70
    n = max(1, (len(x) - win) // FRAME + 1)
    f0 = np.zeros(n)
    hann = np.hanning(win)
    energy_floor = 1e-4
    for k in range(n):
        seg = x[k * FRAME:k * FRAME + win]
        if len(seg) < win:
            break
        seg = (seg - seg.mean()) * hann
        e = np.dot(seg, seg)
        if e < energy_floor * win * 0.375:
            continue
        spec = np.fft.rfft(seg, 2 * win)
        ac = np.fft.irfft(np.abs(spec) ** 2)[:win]
        norm = ac / (ac[0] + 1e-12)
        # Window correction, so that long lags are not penalised.
        wac = np.correlate(hann, hann, "full")[win - 1:]
        norm = norm / (wac / wac[0] + 1e-9)
        region = norm[lag_min:lag_max]
        best = np.argmax(region)
        peak = region[best]
        if peak < 0.55:
            continue
        # Prefer the shortest lag close to the best (avoids octave-down errors).
        cands = np.where(region >= 0.9 * peak)[0]
        lag = cands[0] + lag_min
        # Walk to the local maximum around that candidate.
        while lag + 1 < lag_max and norm[lag + 1] > norm[lag]:
            lag += 1
        # Parabolic refinement.
        if 1 <= lag < win - 1:
            y0, y1, y2 = norm[lag - 1], norm[lag], norm[lag + 1]
            d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2 + 1e-12)
        else:
            d = 0.0
        f0[k] = RATE / (lag + d)
    # Median smoothing over voiced frames, dropping one-frame blips.
    out = f0.copy()
    for k in range(n):
        lo, hi = max(0, k - 2), min(n, k + 3)
        vals = f0[lo:hi]
        voiced = vals[vals > 0]
        if f0[k] > 0 and len(voiced) >= 3:
            out[k] = np.median(voiced)
        elif f0[k] > 0:
            out[k] = 0.0 if len(voiced) < 2 else f0[k]
    return out


def pitch_marks(x, f0):
    """Analysis marks: (sample, period, voiced) arrays."""
    marks, periods, voiced = [], [], []
    n = len(x)
    t = 0
    center = FRAME // 2 + 512 - FRAME // 2  # frame k describes samples around k*FRAME+512

    def f0_at(s):
        k = int(round((s - center) / FRAME))
        k = min(max(k, 0), len(f0) - 1)
        return f0[k]

    while t < n:
        f = f0_at(t)
        if f > 0:
            period = int(round(RATE / f))
            lo = t
            hi = min(n, t + period)
            if not marks or not voiced[-1]:
                # First mark of a voiced run: the largest peak in one period.
                seg = x[lo:hi]
                m = lo + int(np.argmax(seg)) if len(seg) else t
            else:
                guess = marks[-1] + period
                r = max(1, period // 4)
                seg = x[max(0, guess - r):min(n, guess + r)]
                m = max(0, guess - r) + int(np.argmax(seg)) if len(seg) else guess
                if m <= marks[-1]:
                    m = marks[-1] + period
            if m >= n:
                break
            marks.append(m)
            periods.append(period)
            voiced.append(True)
            t = m + period
        else:
            marks.append(t)
            periods.append(FRAME)
            voiced.append(False)
            t += FRAME
    return np.array(marks), np.array(periods), np.array(voiced)


# ---------------------------------------------------------------- resynthesis

def target_curve(notes, transpose, start, end):
    """MIDI pitch every FRAME samples over [start, end) seconds of output time."""
    times = start + np.arange(int((end - start) * RATE / FRAME) + 2) * FRAME / RATE
    pitch = np.full(len(times), float(notes[0]["pitch"] + transpose))
    for i, note in enumerate(notes):
        p = note["pitch"] + transpose
        pitch[times >= note["on"] - 0.02] = p
    # Glides: the first 70 ms of a note move smoothly from the previous pitch.
    for i in range(1, len(notes)):
        prev, cur = notes[i - 1]["pitch"] + transpose, notes[i]["pitch"] + transpose
        a, b = notes[i]["on"] - 0.03, notes[i]["on"] + 0.05
        sel = (times >= a) & (times < b)
        u = (times[sel] - a) / (b - a)
        pitch[sel] = prev + (cur - prev) * (u * u * (3 - 2 * u))
    # Vibrato on notes held for more than 0.45 s, easing in.
    for note in notes:
        length = note["off"] - note["on"]
        if length < 0.45:
            continue
        a = note["on"] + 0.22
        sel = (times >= a) & (times < note["off"])
        u = times[sel] - a
        depth = 0.16 * np.minimum(1.0, u / 0.25)
        pitch[sel] += depth * np.sin(2 * np.pi * 5.2 * u)
    return times, pitch


def resynthesise(x, marks, periods, voiced, warp_out, warp_in, notes, transpose, length):
    """PSOLA along a piecewise-linear time map (out seconds -> in seconds)."""
    y = np.zeros(length)
    wsum = np.zeros(length)
    start, end = warp_out[0], warp_out[-1]
    times, pitch = target_curve(notes, transpose, start, end)
    t = start
    last_gain = 1.0
    while t < end:
        tin = np.interp(t, warp_out, warp_in)
        j = int(np.searchsorted(marks, tin * RATE))
        if j >= len(marks):
            j = len(marks) - 1
        if j > 0 and abs(marks[j - 1] - tin * RATE) < abs(marks[j] - tin * RATE):
            j -= 1
        p_in = int(periods[j])
        if voiced[j]:
            k = min(len(times) - 1, max(0, int((t - start) * RATE / FRAME)))
            hz = 440.0 * 2 ** ((pitch[k] - 69) / 12)
            p_out = RATE / hz
            gain = min(1.0, p_out / p_in)
        else:
            p_out = float(p_in)
            gain = 1.0
        gain = 0.5 * gain + 0.5 * last_gain if voiced[j] else gain
        last_gain = gain
        m = int(marks[j])
        half = p_in if voiced[j] else FRAME
        a, b = max(0, m - half), min(len(x), m + half)
        grain = x[a:b] * np.hanning(2 * half + 1)[a - (m - half):b - (m - half)] * gain
        o = int(round(t * RATE)) - (m - a)
        if o >= 0 and o + len(grain) <= length:
            y[o:o + len(grain)] += grain
            if not voiced[j]:
                wsum[o:o + len(grain)] += np.hanning(2 * half + 1)[a - (m - half):b - (m - half)]
        t += p_out / RATE
    # Unvoiced stretches are overlap-added at a fixed hop: bring them to unit gain.
    unv = wsum > 1.2
    y[unv] /= wsum[unv] / 1.0
    return y


def fade(y, a, b, ramp):
    """Fades in at sample a and out at sample b over `ramp` samples."""
    n = min(ramp, max(1, (b - a) // 2))
    y[a:a + n] *= np.linspace(0, 1, n)
    y[b - n:b] *= np.linspace(1, 0, n)
    y[:a] = 0
    y[b:] = 0


def sing_line(notes, spoken_wav, spoken_words, transpose, length, name, index):
    """The line's vocal, `length` samples from score time 0."""
    words = words_of(notes)
    spoken = [w for w in spoken_words if w[1]]
    if len(spoken) != len(words):
        raise VoiceError("%s line %d: %d words sung, festival spoke %d (%s / %s)"
                         % (name, index + 1, len(words), len(spoken),
                            " ".join(w for w, _ in words), " ".join(w[0] for w in spoken)))
    syllables = []  # per note: phones
    for (word, idx), (_, syls) in zip(words, spoken):
        syllables.extend(split_word(syls, len(idx)))
    x = read_wav(spoken_wav)
    f0 = frame_f0(x)
    marks, periods, voiced = pitch_marks(x, f0)

    parts = [syllable_parts(p) for p in syllables]
    # Onset consonants lead the note slightly, so the vowel lands on the beat.
    leads = [min(0.5 * (on[1] - on[0]), 0.035) for on, _, _ in parts]
    warp_out, warp_in = [], []
    segments = []  # continuous output stretches (start, end) in seconds
    for i, note in enumerate(notes):
        (oa, ob), (na, nb), (ca, cb) = parts[i]
        start = note["on"] - leads[i]
        if i + 1 < len(notes) and notes[i + 1]["on"] - note["off"] < 0.06:
            end = notes[i + 1]["on"] - leads[i + 1]
            joined = True
        else:
            end = max(note["off"] - 0.06, note["on"] + 0.15)
            joined = False
        span = end - start
        c_on, nuc, c_co = ob - oa, nb - na, cb - ca
        cons = c_on + c_co
        if cons > 0.6 * span:
            s = 0.6 * span / cons
            c_on, c_co = c_on * s, c_co * s
        n_out = span - c_on - c_co
        pts_out = [start, start + c_on]
        pts_in = [oa, ob]
        # Nucleus: the attack and release parts near natural speed, the middle held.
        length_in = nb - na
        head_in, tail_in = 0.3 * length_in, 0.25 * length_in
        head_out = min(head_in * 1.3, 0.3 * n_out)
        tail_out = min(tail_in * 1.3, 0.25 * n_out)
        pts_out += [start + c_on + head_out, start + c_on + n_out - tail_out, start + c_on + n_out, end]
        pts_in += [na + head_in, nb - tail_in, nb, cb]
        if not segments or not segments[-1][2]:
            segments.append([start, end, joined])
        else:
            segments[-1][1] = end
            segments[-1][2] = joined
        for o, s_in in zip(pts_out, pts_in):
            if warp_out and o <= warp_out[-1]:
                o = warp_out[-1] + 1e-6
            warp_out.append(o)
            warp_in.append(s_in)
    y = np.zeros(length)
    for start, end, _ in segments:
        sel = [k for k, o in enumerate(warp_out) if start - 1e-5 <= o <= end + 1e-5]
        wo = np.array([warp_out[k] for k in sel])
        wi = np.array([warp_in[k] for k in sel])
        seg_notes = [n for n in notes if start - 0.05 <= n["on"] <= end]
        part = resynthesise(x, marks, periods, voiced, wo, wi, seg_notes, transpose, length)
        a, b = int(start * RATE), min(length, int(end * RATE) + RATE // 50)
        fade(part, a, b, RATE // 100)
        y += part
    return y


def warm(y):
    """A gentle tilt: a little body below 400 Hz, softer above 5 kHz, no rumble."""
    n = len(y)
    size = 1 << int(np.ceil(np.log2(n + RATE)))
    spec = np.fft.rfft(y, size)
    f = np.fft.rfftfreq(size, 1.0 / RATE)
    gain = np.ones_like(f)
    gain *= 1.0 / np.sqrt(1.0 + (80.0 / np.maximum(f, 1.0)) ** 4)      # high-pass 80 Hz
    gain *= 1.0 + 0.25 / (1.0 + (f / 400.0) ** 2)                         # body
    gain *= 1.0 / np.sqrt(1.0 + (f / 6500.0) ** 4)                        # soft top
    return np.fft.irfft(spec * gain, size)[:n]


def sing(name, lines, seconds, tmp):
    """The vocal stem of a song: samples at RATE, `seconds` long, score time 0 at sample 0."""
    transpose = transposition(lines)
    texts = [" ".join(w for w, _ in words_of(line)) for line in lines]
    spoken = festival_lines(texts, tmp, tag=name + "_line")
    length = int(seconds * RATE)
    y = np.zeros(length)
    for i, (line, (wav, words)) in enumerate(zip(lines, spoken)):
        y += sing_line(line, wav, words, transpose, length, name, i)
    y = warm(y)
    peak = np.max(np.abs(y))
    if peak > 0:
        y *= 0.5 / peak
    return y, transpose


def speak(name, lines, tmp):
    """The same words spoken by the same voice, line after line (the recognition yardstick)."""
    texts = [" ".join(w for w, _ in words_of(line)) for line in lines]
    spoken = festival_lines(texts, tmp, stretch=1.0, tag=name + "_spoken")
    parts = []
    for wav, _ in spoken:
        parts.append(read_wav(wav))
        parts.append(np.zeros(RATE // 2))
    return np.concatenate(parts)
