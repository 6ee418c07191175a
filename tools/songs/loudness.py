#!/usr/bin/env python3
"""Loudness by EBU R128 / ITU-R BS.1770: K-weighting, 400 ms blocks with 75 % overlap, an
absolute gate at -70 LUFS and a relative gate 10 LU below the ungated mean.

A clip shorter than one block is measured over its whole length (no gating), so short
effects get a figure too.

The K-weighting is applied in the frequency domain with the two standard biquads'
magnitude response: block energies depend on the magnitude only.

    python3 loudness.py FILE...     prints each file's integrated loudness and true-ish peak
"""

import math
import subprocess
import sys

import numpy as np

BLOCK = 0.4
STEP = 0.1


def k_weighting(freqs, rate):
    """|H(f)|^2 of the BS.1770 pre-filter (high shelf) and RLB high-pass at `rate`."""
    def response(b, a):
        w = 2 * np.pi * freqs / rate
        z1 = np.exp(-1j * w)
        z2 = z1 * z1
        return np.abs((b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2)) ** 2

    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    d = 1 + k / q + k * k
    hp_b = [1, -2, 1]
    hp_a = [1, 2 * (k * k - 1) / d, (1 - k / q + k * k) / d]
    return response(shelf_b, shelf_a) * response(hp_b, hp_a)


def integrated(samples, rate):
    """Integrated loudness (LUFS) of float samples shaped (frames, channels)."""
    x = np.asarray(samples, dtype=np.float64)
    if x.ndim == 1:
        x = x[:, None]
    n = x.shape[0]
    if n == 0:
        return -math.inf
    size = 1 << int(math.ceil(math.log2(n + rate)))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    h = np.sqrt(k_weighting(freqs, rate))
    power = np.zeros(n)
    for c in range(x.shape[1]):
        y = np.fft.irfft(np.fft.rfft(x[:, c], size) * h, size)[:n]
        power += y * y
    block, step = int(round(BLOCK * rate)), int(round(STEP * rate))
    if n < block:
        mean = power.mean()
        return -0.691 + 10 * math.log10(mean) if mean > 0 else -math.inf
    csum = np.concatenate([[0.0], np.cumsum(power)])
    starts = np.arange(0, n - block + 1, step)
    energies = (csum[starts + block] - csum[starts]) / block
    with np.errstate(divide="ignore"):
        loud = -0.691 + 10 * np.log10(energies)
    kept = energies[loud > -70]
    if len(kept) == 0:
        return -math.inf
    relative = -0.691 + 10 * math.log10(kept.mean()) - 10
    kept = energies[(loud > -70) & (loud > relative)]
    return -0.691 + 10 * math.log10(kept.mean())


def read_audio(path):
    """(float samples (frames, channels), rate) of any file sox reads."""
    info = subprocess.run(["soxi", path], capture_output=True, text=True, check=True).stdout
    rate = int(float(next(l for l in info.splitlines() if l.startswith("Sample Rate")).split(":")[1]))
    channels = int(next(l for l in info.splitlines() if l.startswith("Channels")).split(":")[1])
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"],
                         capture_output=True, check=True).stdout
    x = np.frombuffer(raw, dtype="<f4").astype(np.float64).reshape(-1, channels)
    return x, rate


def measure(path):
    x, rate = read_audio(path)
    return integrated(x, rate), float(np.max(np.abs(x))) if x.size else 0.0


if __name__ == "__main__":
    for p in sys.argv[1:]:
        lufs, peak = measure(p)
        print("%-50s %7.2f LUFS  peak %6.2f dBFS" % (p, lufs, 20 * math.log10(max(peak, 1e-9))))
