#!/usr/bin/env python3
"""Builds the rhyme songs, their lyrics files and the shell music from the ABC
scores in this folder.

  ABC --abc2midi--> MIDI --fluidsynth--> WAV --sox--> WAV --oggenc--> OGG

Lyric times come from the MIDI file itself: abc2midi writes every syllable of
the w: lines as a text event at the tick of its note, with "/" or "\\" in front
of the first syllable of each w: line. Times are converted with the file's
tempo map, so they are the note onsets of the rendered audio (FluidSynth
renders MIDI time 0 at sample 0, and only the trailing silence is trimmed).

Needs python3-numpy (the voice and the loudness meter). Run through make_songs.sh.
"""

import argparse
import array
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import loudness
import sing

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100

# Loopable shell music.
MUSIC = [
    ("Home", "Row, Row, Row Your Boat"),
    ("Menu", "London Bridge"),
    ("Credits", "Frere Jacques"),
]
# Scores built by tools/bundles into content bundles, not shipped with the app.
BUNDLED = ("TwinkleTwinkle",)
# Every other score in this folder is a rhyme song, named after its file, titled by its T:.

# Loudness targets (EBU R128 integrated, before the players' volumes).
SONG_LUFS = -16.0
MUSIC_LUFS = -16.0
EFFECT_LUFS = -18.0
EFFECT_TOLERANCE = 0.5      # effects nearer their target than this are left as they are
MAX_PEAK_DB = -1.0
VOICE_OVER_BAND = 4.0       # the voice this many LU above the accompaniment
# Effect folders under Audio/ that no generator writes: levelled here, in place, once.
UNGENERATED_EFFECTS = ("Demo", "Playground")

END_AFTER_LAST_NOTE = 0.5   # end marker, seconds after the last note stops
TRAILING_SILENCE = 1.0      # silence kept after the sound has died away
SILENCE_THRESHOLD = "-60d"  # what counts as silence when trimming
MIN_END_MARGIN = 0.5        # the end marker lies at least this far before the end
ONSET_TOLERANCE = 0.02      # a line's note must be heard this close to its time
SONG_SECONDS = (40.0, 70.0)
MUSIC_SECONDS = (30.0, 60.0)
VERSE_END = re.compile(r"^%\s*end of verse\s*$")


class BuildError(Exception):
    pass


def run(cmd, **kw):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, **kw)
    if res.returncode != 0:
        raise BuildError("%s failed (%d):\n%s" % (cmd[0], res.returncode, res.stdout))
    return res.stdout


# ---------------------------------------------------------------- MIDI reading

def read_vlq(data, i):
    value = 0
    while True:
        byte = data[i]
        i += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, i


class Midi:
    """The parts of a standard MIDI file this script needs."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"MThd":
            raise BuildError("%s: not a MIDI file" % path)
        hlen = struct.unpack(">I", data[4:8])[0]
        fmt, ntracks, self.division = struct.unpack(">HHH", data[8:14])
        if self.division & 0x8000:
            raise BuildError("%s: SMPTE time division is not handled" % path)
        self.raw_tracks = []    # (header+body bytes) per track, for rewriting
        self.tracks = []        # per track: list of events
        self.tempos = []        # (tick, microseconds per quarter)
        self.time_signature = None
        pos = 8 + hlen
        for _ in range(ntracks):
            if data[pos:pos + 4] != b"MTrk":
                raise BuildError("%s: bad track header" % path)
            length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
            body = data[pos + 8:pos + 8 + length]
            self.raw_tracks.append(data[pos:pos + 8 + length])
            self.tracks.append(self._parse_track(body))
            pos += 8 + length
        self.header = data[:8 + hlen]
        self.tempos.sort()
        if not self.tempos or self.tempos[0][0] > 0:
            self.tempos.insert(0, (0, 500000))

    def _parse_track(self, body):
        events = []
        tick = 0
        i = 0
        status = 0
        while i < len(body):
            delta, i = read_vlq(body, i)
            tick += delta
            byte = body[i]
            if byte == 0xFF:
                kind = body[i + 1]
                length, i = read_vlq(body, i + 2)
                payload = body[i:i + length]
                i += length
                if kind == 0x51:
                    self.tempos.append((tick, int.from_bytes(payload, "big")))
                elif kind == 0x58 and self.time_signature is None:
                    self.time_signature = (payload[0], 1 << payload[1])
                elif kind in (0x01, 0x05):
                    events.append((tick, "text", payload.decode("latin-1")))
                continue
            if byte in (0xF0, 0xF7):
                length, i = read_vlq(body, i + 1)
                i += length
                continue
            if byte & 0x80:
                status = byte
                i += 1
            kind = status & 0xF0
            size = 1 if kind in (0xC0, 0xD0) else 2
            args = body[i:i + size]
            i += size
            channel = status & 0x0F
            if kind == 0x90 and args[1] > 0:
                events.append((tick, "on", (channel, args[0])))
            elif kind == 0x80 or (kind == 0x90 and args[1] == 0):
                events.append((tick, "off", (channel, args[0])))
        return events

    def seconds(self, tick):
        """Seconds from the start of the file to `tick`, through the tempo map."""
        total = 0.0
        last_tick, tempo = 0, self.tempos[0][1]
        for t, us in self.tempos[1:]:
            if t >= tick:
                break
            total += (t - last_tick) * tempo / 1e6 / self.division
            last_tick, tempo = t, us
        return total + (tick - last_tick) * tempo / 1e6 / self.division

    def last_note_off(self):
        return max(t for track in self.tracks for t, kind, _ in track if kind == "off")

    def first_note_on(self):
        return min(t for track in self.tracks for t, kind, _ in track if kind == "on")

    def note_end(self, track, tick):
        """Latest end of the notes that start at `tick` in `track`."""
        events = self.tracks[track]
        notes = {value for t, kind, value in events if kind == "on" and t == tick}
        ends = {}
        for t, kind, value in events:
            if kind == "off" and t > tick and value in notes and value not in ends:
                ends[value] = t
        if not notes or len(ends) != len(notes):
            raise BuildError("no note ends after tick %d" % tick)
        return max(ends.values())

    def write_notes_at(self, path, track, ticks):
        """Writes a copy of the file with the conductor track and `track` only,
        sounding just the notes of `track` that start at one of `ticks`."""
        body = self.raw_tracks[track][8:]
        out = bytearray()
        tick = last = 0
        i = 0
        status = 0
        sounding = set()
        while i < len(body):
            delta, i = read_vlq(body, i)
            tick += delta
            start = i
            byte = body[i]
            keep = True
            if byte == 0xFF:
                length, i = read_vlq(body, i + 2)
                i += length
                event = body[start:i]
            elif byte in (0xF0, 0xF7):
                length, i = read_vlq(body, i + 1)
                i += length
                event = body[start:i]
            else:
                if byte & 0x80:
                    status = byte
                    i += 1
                kind = status & 0xF0
                size = 1 if kind in (0xC0, 0xD0) else 2
                args = body[i:i + size]
                i += size
                event = bytes([status]) + args
                note = (status & 0x0F, args[0]) if kind in (0x80, 0x90) else None
                if kind == 0x90 and args[1] > 0:
                    keep = tick in ticks
                    if keep:
                        sounding.add(note)
                elif note is not None:
                    keep = note in sounding
                    sounding.discard(note)
            if keep:
                delta = tick - last
                last = tick
                vlq = [delta & 0x7F]
                delta >>= 7
                while delta:
                    vlq.insert(0, 0x80 | (delta & 0x7F))
                    delta >>= 7
                out += bytes(vlq) + event
        header = bytearray(self.header)
        header[10:12] = struct.pack(">H", 2)
        with open(path, "wb") as f:
            f.write(bytes(header))
            f.write(self.raw_tracks[0])
            f.write(b"MTrk" + struct.pack(">I", len(out)) + bytes(out))


# ---------------------------------------------------------------- scores

def abc_to_midi(abc, midi):
    out = run(["abc2midi", abc, "-o", midi])
    problems = [line for line in out.splitlines()
                if ("Warning" in line or "Error" in line) and "without lyrics" not in line]
    if problems:
        raise BuildError("%s:\n%s" % (os.path.basename(abc), "\n".join(problems)))


def score_lyrics_layout(abc):
    """Number of w: lines in the score and the w: line index ending each verse."""
    count = 0
    verse_ends = []
    with open(abc, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("w:"):
                count += 1
            elif VERSE_END.match(line):
                if count == 0 or (verse_ends and verse_ends[-1] == count - 1):
                    raise BuildError("%s: verse end without lyrics before it" % abc)
                verse_ends.append(count - 1)
    return count, verse_ends


def check_syllables(name, midi, track):
    """Every note of the sung voice carries exactly one syllable: abc2midi
    quietly moves surplus syllables onto the next line and leaves notes bare
    when syllables are missing."""
    events = midi.tracks[track]
    onsets = sorted({t for t, kind, _ in events if kind == "on"})
    sung = [t for t, kind, text in events
            if kind == "text" and not text.startswith("@") and text not in ("/", "\\")
            and t in onsets]
    if len(sung) != len(set(sung)):
        tick = next(t for t in sung if sung.count(t) > 1)
        raise BuildError("%s: two syllables on the note at %.3f s (too many syllables "
                         "in a w: line?)" % (name, midi.seconds(tick)))
    bare = sorted(set(onsets) - set(sung))
    if bare:
        raise BuildError("%s: the note at %.3f s has no syllable (too few syllables "
                         "in a w: line?)" % (name, midi.seconds(bare[0])))


def lyric_lines(midi):
    """[(first tick, last tick, track, text)] for each karaoke line in the file."""
    lines = []
    for index, events in enumerate(midi.tracks):
        onsets = {t for t, kind, _ in events if kind == "on"}
        pending_start = False
        for tick, kind, text in events:
            if kind != "text" or text.startswith("@"):
                continue
            if tick not in onsets:
                # Track names and other text that is not a sung syllable.
                if text in ("/", "\\"):
                    pending_start = True
                continue
            starts = pending_start or not lines or lines[-1][2] != index
            if text[:1] in ("/", "\\"):
                starts = True
                text = text[1:]
            pending_start = False
            if starts:
                lines.append([tick, tick, index, text])
            else:
                lines[-1][1] = tick
                lines[-1][3] += text
    return [(a, b, track, " ".join(text.split())) for a, b, track, text in lines]


def format_record(seconds, text):
    stamp = "%7.3f" % seconds
    if len(stamp) != 7:
        raise BuildError("time %.3f does not fit the 7-column field" % seconds)
    return "%s | %s" % (stamp, text)


def make_lyrics(name, abc, midi):
    """Builds the lyrics records; returns (records, end time, karaoke lines)."""
    expected, verse_ends = score_lyrics_layout(abc)
    lines = lyric_lines(midi)
    if len(lines) != expected:
        raise BuildError("%s: %d lyric lines in the MIDI file, %d w: lines in the score"
                         % (name, len(lines), expected))
    if len({track for _, _, track, _ in lines}) != 1:
        raise BuildError("%s: lyrics on more than one track" % name)
    check_syllables(name, midi, lines[0][2])
    records = []
    for index, (first, last, track, text) in enumerate(lines):
        if not text:
            raise BuildError("%s: lyric line %d is empty" % (name, index))
        records.append((midi.seconds(first), text))
        if index in verse_ends and index != len(lines) - 1:
            records.append((midi.seconds(midi.note_end(track, last)), ""))
    end = midi.seconds(midi.last_note_off()) + END_AFTER_LAST_NOTE
    records.append((end, "END"))
    return records, end, lines


# ---------------------------------------------------------------- audio

def render(midi_path, wav_path):
    run(["fluidsynth", "-ni", "-q", "-O", "float", "-T", "wav", "-r", str(RATE),
         "-F", wav_path, SOUNDFONT, midi_path])


def encode(wav, ogg, title):
    serial = zlib.crc32(os.path.basename(ogg).encode()) & 0x7FFFFFFF
    run(["oggenc", "-Q", "-q", "4", "-s", str(serial), "-t", title,
         "-a", "Traditional", "-o", ogg, wav])


def duration(path):
    return float(run(["soxi", "-D", path]).strip())


def samples(path):
    return int(run(["soxi", "-s", path]).strip())


def levels(path):
    out = run(["sox", path, "-n", "stats"])
    found = {}
    for key, label in (("peak", "Pk lev dB"), ("rms", "RMS lev dB")):
        m = re.search(r"^%s\s+(\S+)" % re.escape(label), out, re.M)
        found[key] = float(m.group(1)) if m else float("nan")
    return found


def mono_pcm(wav, tmp):
    raw = os.path.join(tmp, "check.raw")
    run(["sox", "-R", wav, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-c", "1", raw])
    pcm = array.array("h")
    with open(raw, "rb") as f:
        pcm.frombytes(f.read())
    if sys.byteorder != "little":
        pcm.byteswap()
    return pcm


def onset_offsets(pcm, times):
    """For each time, the offset (s) of the sharpest rise of level within 60 ms
    of it, or None when the level rises by less than 6 dB there."""
    frame = RATE // 200  # 5 ms
    found = []
    for t in times:
        centre = int(t * RATE) // frame
        energy = []
        for k in range(centre - 12, centre + 13):
            seg = pcm[max(0, k * frame):max(0, (k + 1) * frame)]
            energy.append(sum(v * v for v in seg) / max(1, len(seg)) + 1.0)
        best, best_rise = None, 0.0
        for k in range(4, len(energy)):
            before = max(energy[k - 4:k])
            rise = energy[k] / before
            if rise > best_rise:
                best, best_rise = k, rise
        if best_rise < 4.0:  # under 6 dB
            found.append(None)
        else:
            found.append((centre - 12 + best) * frame / RATE - t)
    return found


# ---------------------------------------------------------------- checks

def check_lyrics_file(path, audio_seconds):
    """Reads the file back the way the app cuts it and checks its rules."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    if "\r" in text:
        raise BuildError("%s: carriage return" % path)
    if not text.endswith("\n") or text.endswith("\n\n"):
        raise BuildError("%s: must end with exactly one line feed" % path)
    lines = text[:-1].split("\n")
    if len(lines) < 2:
        raise BuildError("%s: needs lyric lines and an end marker" % path)
    times = []
    for number, line in enumerate(lines):
        if len(line) < 10 or line[7:10] != " | ":
            raise BuildError("%s:%d: bad record %r" % (path, number + 1, line))
        times.append(float(line[:7]))
    for number in range(1, len(times)):
        if times[number] <= times[number - 1]:
            raise BuildError("%s:%d: time does not rise" % (path, number + 1))
    if times[0] < 0:
        raise BuildError("%s: negative time" % path)
    if times[-1] > audio_seconds - MIN_END_MARGIN:
        raise BuildError("%s: end %.3f is not %.1f s before the audio's end %.3f"
                         % (path, times[-1], MIN_END_MARGIN, audio_seconds))
    return lines


def check_length(name, seconds, bounds):
    if not bounds[0] <= seconds <= bounds[1]:
        raise BuildError("%s: %.2f s is outside %g..%g s" % (name, seconds, *bounds))


# ---------------------------------------------------------------- loudness

def loudness_gain(path, target):
    """dB that bring the file to `target` LUFS, and the peak (dBFS) it would then have."""
    lufs, peak = loudness.measure(path)
    if lufs == float("-inf"):
        raise BuildError("%s is silent" % path)
    gain = target - lufs
    return gain, 20 * math.log10(max(peak, 1e-9)) + gain


def normalise(src, dst, target, what):
    """Writes `src` at `target` LUFS as 16-bit; a peak over MAX_PEAK_DB is softly limited."""
    gain, peak = loudness_gain(src, target)
    if peak <= MAX_PEAK_DB:
        run(["sox", "-R", src, "-b", "16", dst, "gain", "%.3f" % gain])
        return
    # Too loud at the peaks for the target: a gentle limiter on the few loud moments,
    # then the loudness is set again.
    limited = dst + ".limited.wav"
    run(["sox", "-R", src, limited, "gain", "%.3f" % gain,
         "compand", "0.002,0.12", "6:-70,-70,%.1f,%.1f,0,%.1f" % (MAX_PEAK_DB - 6, MAX_PEAK_DB - 5, MAX_PEAK_DB - 1),
         "0", "-90", "0.002"])
    gain, peak = loudness_gain(limited, target)
    if peak > MAX_PEAK_DB + 0.5:
        raise BuildError("%s: %.1f dBFS peaks at %.1f LUFS even after limiting" % (what, peak, target))
    run(["sox", "-R", limited, "-b", "16", dst, "gain", "%.3f" % gain])
    os.remove(limited)


# ---------------------------------------------------------------- builds

def score_title(abc):
    with open(abc, encoding="utf-8") as f:
        for line in f:
            if line.startswith("T:"):
                return line[2:].strip()
    raise BuildError("%s: no T: title" % abc)


def song_names():
    """The rhyme scores in this folder: every .abc that is neither shell music nor bundled."""
    music = {name for name, _ in MUSIC} | set(BUNDLED)
    return sorted(os.path.splitext(f)[0] for f in os.listdir(HERE)
                  if f.endswith(".abc") and os.path.splitext(f)[0] not in music)


def make_vocal(name, midi, track, seconds, tmp):
    """The vocal stem as a 44.1 kHz WAV with a little room around it; returns its path."""
    lines = sing.melody_lines(midi, track)
    try:
        y, transpose = sing.sing(name, lines, seconds, tmp)
    except sing.VoiceError as e:
        raise BuildError(str(e))
    dry = os.path.join(tmp, name + ".vocal32k.wav")
    sing.write_wav(dry, y)
    stem = os.path.join(tmp, name + ".vocal.wav")
    run(["sox", "-R", dry, "-r", str(RATE), "-c", "2", stem,
         "reverb", "18", "50", "45", "100", "12", "-8"])
    return stem


def build_song(name, title, tmp, out_song, out_lyrics, check, voice=True, out_plain=None):
    """Builds one song: the sung version into out_song (the instrumental one when voice is
    false), the instrumental one into out_plain when given, the lyrics into out_lyrics."""
    abc = os.path.join(HERE, name + ".abc")
    mid = os.path.join(tmp, name + ".mid")
    abc_to_midi(abc, mid)
    midi = Midi(mid)
    records, end, lines = make_lyrics(name, abc, midi)

    raw = os.path.join(tmp, name + ".raw.wav")
    render(mid, raw)
    # Cut the trailing silence down to a second; keep at least a second after the end
    # marker too. Nothing is cut at the start: score time 0 is audio time 0.
    trimmed = os.path.join(tmp, name + ".trimmed.wav")
    run(["sox", "-R", raw, trimmed, "reverse", "silence", "1", "0.01", SILENCE_THRESHOLD, "reverse"])
    length = samples(trimmed)
    target = max(length, round(end * RATE)) + round(TRAILING_SILENCE * RATE)
    band = os.path.join(tmp, name + ".band.wav")
    run(["sox", "-R", trimmed, band, "pad", "0", "%ds" % (target - length)])

    plain_wav = os.path.join(tmp, name + ".plain.wav")
    normalise(band, plain_wav, SONG_LUFS, name)
    sung_ogg = os.path.join(out_song, name + ".ogg")
    plain_ogg = os.path.join(out_plain, name + ".ogg") if out_plain else None
    if plain_ogg or not voice:
        encode(plain_wav, plain_ogg or sung_ogg, title)
        seconds = duration(plain_ogg or sung_ogg)
        check_length(name, seconds, SONG_SECONDS)

    if voice:
        stem = make_vocal(name, midi, lines[0][2], target / RATE, tmp)
        # The voice leads: set its loudness VOICE_OVER_BAND above the accompaniment's.
        band_lufs, _ = loudness.measure(band)
        voice_gain, _ = loudness_gain(stem, band_lufs + VOICE_OVER_BAND)
        mixed = os.path.join(tmp, name + ".mixed.wav")
        run(["sox", "-R", "-m", "-v", "1", band, "-v", "%.5f" % (10 ** (voice_gain / 20)), stem,
             mixed, "trim", "0", "%ds" % target])
        sung_wav = os.path.join(tmp, name + ".sung.wav")
        normalise(mixed, sung_wav, SONG_LUFS, name + " (sung)")
        encode(sung_wav, sung_ogg, title)
        seconds = duration(sung_ogg)
        check_length(name, seconds, SONG_SECONDS)
        if plain_ogg and samples(sung_ogg) != samples(plain_ogg):
            raise BuildError("%s: the sung and the instrumental song differ in length" % name)

    lyrics = os.path.join(out_lyrics, name + ".txt")
    with open(lyrics, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(format_record(t, text) + "\n" for t, text in records))
    check_lyrics_file(lyrics, seconds)

    made = sung_ogg if voice else (plain_ogg or sung_ogg)
    report = {"name": name, "file": made, "seconds": seconds, "lines": len(lines),
              "first": records[0][0], "end": end, **levels(made),
              "lufs": loudness.measure(made)[0],
              "plain_lufs": loudness.measure(plain_ogg)[0] if plain_ogg else float("nan")}
    if check:
        # Render each line's first note alone and find it in the audio.
        probe_mid = os.path.join(tmp, name + ".probe.mid")
        midi.write_notes_at(probe_mid, lines[0][2], {first for first, _, _, _ in lines})
        probe_wav = os.path.join(tmp, name + ".probe.wav")
        render(probe_mid, probe_wav)
        times = [t for t, text in records[:-1] if text]
        offsets = onset_offsets(mono_pcm(probe_wav, tmp), times)
        for t, offset in zip(times, offsets):
            if offset is None or abs(offset) > ONSET_TOLERANCE:
                raise BuildError("%s: the line at %.3f s is not heard starting then" % (name, t))
        report["onset"] = max(abs(o) for o in offsets)
    return report


def build_music(name, title, tmp, out_music):
    abc = os.path.join(HERE, name + ".abc")
    mid = os.path.join(tmp, name + ".mid")
    abc_to_midi(abc, mid)
    midi = Midi(mid)
    if midi.time_signature is None:
        raise BuildError("%s: no time signature" % name)
    num, den = midi.time_signature
    bar = midi.division * 4 * num // den
    start, stop = midi.first_note_on(), midi.last_note_off()
    bars = round((stop - start) / bar)
    if bars < 1 or abs(stop - start - bars * bar) > 2:  # abc2midi ends notes a tick early
        raise BuildError("%s: the music does not end on a bar line" % name)
    loop = round((midi.seconds(start + bars * bar) - midi.seconds(start)) * RATE)

    raw = os.path.join(tmp, name + ".raw.wav")
    render(mid, raw)
    # Fold what rings on after the last bar back over the start, so the loop
    # joins without a gap or a cut-off decay.
    head = os.path.join(tmp, name + ".head.wav")
    tail = os.path.join(tmp, name + ".tail.wav")
    mixed = os.path.join(tmp, name + ".mixed.wav")
    wav = os.path.join(tmp, name + ".wav")
    run(["sox", "-R", raw, head, "trim", "0", "%ds" % loop])
    run(["sox", "-R", raw, tail, "trim", "%ds" % loop])
    if samples(tail) >= loop:
        raise BuildError("%s: ring-out longer than the loop" % name)
    run(["sox", "-R", "-m", "-v", "1", head, "-v", "1", tail, mixed])
    normalise(mixed, wav, MUSIC_LUFS, name)
    ogg = os.path.join(out_music, name + ".ogg")
    encode(wav, ogg, title)
    if samples(ogg) != loop:
        raise BuildError("%s: %d samples, the loop is %d" % (name, samples(ogg), loop))
    seconds = duration(ogg)
    check_length(name, seconds, MUSIC_SECONDS)
    return {"name": name, "file": ogg, "seconds": seconds, "bars": bars, **levels(ogg),
            "lufs": loudness.measure(ogg)[0]}


def leveled_effect_files(audio):
    """The effects with no generator of their own (the rhymes' effects come from tools/sounds)."""
    return [f for f in effect_files(audio)
            if os.path.relpath(f, audio).split(os.sep)[0] in UNGENERATED_EFFECTS]


def effect_files(audio):
    """The packaged sound effects: every OGG under Audio/ outside Songs/ and Music/."""
    found = []
    for folder, dirs, files in os.walk(audio):
        rel = os.path.relpath(folder, audio).split(os.sep)[0]
        if rel in ("Songs", "Music"):
            continue
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".ogg")]
    return sorted(found)


def level_effects(audio, tmp):
    """Brings each effect to EFFECT_LUFS once; effects already near it are left alone."""
    done = []
    for ogg in leveled_effect_files(audio):
        lufs, _ = loudness.measure(ogg)
        if abs(lufs - EFFECT_LUFS) > EFFECT_TOLERANCE:
            wav = os.path.join(tmp, "effect.wav")
            out = os.path.join(tmp, "effect.out.wav")
            run(["sox", ogg, wav])
            normalise(wav, out, EFFECT_LUFS, ogg)
            serial = zlib.crc32(os.path.basename(ogg).encode()) & 0x7FFFFFFF
            run(["oggenc", "-Q", "-q", "4", "-s", str(serial), "-o", ogg, out])
        done.append((ogg, lufs, loudness.measure(ogg)[0]))
    return done


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(REPO, "assets"),
                        help="assets folder to write into (default: the repository's)")
    parser.add_argument("--no-check", action="store_true",
                        help="skip the note-onset check of the lyric times")
    parser.add_argument("--no-voice", action="store_true",
                        help="make the instrumental songs only; sung files stay as they are")
    parser.add_argument("--only", action="append", metavar="NAME",
                        help="build only this song or music (may be repeated)")
    args = parser.parse_args()

    tools = ["abc2midi", "fluidsynth", "sox", "soxi", "oggenc"]
    if not args.no_voice:
        tools.append("festival")
    for tool in tools:
        if shutil.which(tool) is None:
            sys.exit("make_songs: %s not found (see tools/songs/README.md)" % tool)
    if not args.no_voice and not os.path.isdir(sing.VOICE_DIR):
        sys.exit("make_songs: %s not found (package festvox-us-slt-hts; or --no-voice)" % sing.VOICE_DIR)
    if not os.path.isfile(SOUNDFONT):
        sys.exit("make_songs: %s not found (package fluid-soundfont-gm)" % SOUNDFONT)

    out_song = os.path.join(args.out, "Audio", "Songs")
    out_plain = os.path.join(out_song, "Instrumental")
    out_music = os.path.join(args.out, "Audio", "Music")
    out_lyrics = os.path.join(args.out, "Lyrics")
    for folder in (out_song, out_plain, out_music, out_lyrics):
        os.makedirs(folder, exist_ok=True)

    wanted = (lambda n: True) if not args.only else (lambda n: n in args.only)
    songs, music, effects = [], [], []
    try:
        with tempfile.TemporaryDirectory(prefix="songs.") as tmp:
            for name in song_names():
                if wanted(name):
                    title = score_title(os.path.join(HERE, name + ".abc"))
                    sung = os.path.join(out_song, name + ".ogg")
                    # Without the voice, the sung file stays as it is (a first run copies in
                    # the instrumental one).
                    songs.append(build_song(name, title, tmp, out_song if not args.no_voice else tmp,
                                            out_lyrics, not args.no_check, not args.no_voice, out_plain))
                    if args.no_voice and not os.path.isfile(sung):
                        shutil.copyfile(os.path.join(out_plain, name + ".ogg"), sung)
            for name, title in MUSIC:
                if wanted(name):
                    music.append(build_music(name, title, tmp, out_music))
            if not args.only:
                effects = level_effects(os.path.join(args.out, "Audio"), tmp)
    except BuildError as e:
        sys.exit("make_songs: %s" % e)

    print("%-26s %8s %8s %8s %6s %8s %8s  %s" %
          ("file", "seconds", "peak dB", "LUFS", "lines", "first", "end", "line onsets"))
    for r in songs:
        onsets = "within %.0f ms" % (r["onset"] * 1000) if "onset" in r else "not checked"
        print("%-26s %8.3f %8.2f %8.2f %6d %8.3f %8.3f  %s; instrumental %.2f LUFS" %
              ("Songs/" + r["name"] + ".ogg", r["seconds"], r["peak"], r["lufs"],
               r["lines"], r["first"], r["end"], onsets, r["plain_lufs"]))
    for r in music:
        print("%-26s %8.3f %8.2f %8.2f %6s %8s %8s  loop of %d bars" %
              ("Music/" + r["name"] + ".ogg", r["seconds"], r["peak"], r["lufs"],
               "-", "-", "-", r["bars"]))
    for path, before, after in effects:
        print("%-26s %8s %8s %8.2f  (was %.2f)" %
              (os.path.relpath(path, os.path.join(args.out, "Audio")), "", "", after, before))


if __name__ == "__main__":
    main()
