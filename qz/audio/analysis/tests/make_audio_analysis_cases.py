#!/usr/bin/python3
# Reference results of the visualizers' analysis, written with numpy and scipy from the rules the processors
# follow: windows from scipy.signal.windows (sym=True), analyzer levels from numpy.fft.rfft of the same
# windowed frames, correlation results of random periodic signals (with the integer lag also found as the
# argmax of scipy.signal.correlate), and plain and reassigned spectrogram lines of a chirp over noise.
# One record per line: a tag, then numbers ("%.9g" of float32 inputs reads back exactly).
import sys

import numpy as np
from scipy import signal

f32 = np.float32
rng = np.random.default_rng(8312)


def numbers(values):
    return " ".join("%.9g" % v for v in values)


def blackman32(n):
    if n == 1:
        return np.ones(1, dtype=f32)
    j = np.arange(n, dtype=np.float64)
    step = 2.0 * np.pi / (n - 1)
    return (0.42 - 0.5 * np.cos(step * j) + 0.08 * np.cos(2.0 * step * j)).astype(f32)


def decibels(m):
    return 20.0 * np.log10(np.maximum(m, 1e-30))


def windows(out):
    for n in (4, 7, 64, 1024, 8192):
        out.write("hann %d %s\n" % (n, numbers(signal.windows.hann(n, sym=True))))
        out.write("blackman %d %s\n" % (n, numbers(signal.windows.blackman(n, sym=True))))


def analyzer(out):
    # Sines on and between bins over noise; the history is longer than one window so that the frame is
    # the newest n samples.
    for n, extra in ((1024, 300), (8192, 1000)):
        total = n + extra
        t = np.arange(total)
        x = 0.3 * rng.standard_normal(total)
        for k, amplitude in ((37.0, 0.8), (101.5, 0.25), (n / 5 + 0.25, 0.05)):
            x += amplitude * np.sin(2 * np.pi * k * t / n + rng.uniform(0, 2 * np.pi))
        x = x.astype(f32)
        w = blackman32(n)
        factor = f32(n / np.sum(w.astype(np.float64)))
        w = (w * factor).astype(f32)
        frame = (x[total - n:] * w).astype(f32)
        spectrum = np.fft.rfft(frame.astype(np.float64)) / n
        h = n // 2
        m = 2.0 * np.abs(spectrum)
        m[0] = abs(spectrum[0].real)
        m[h] = abs(spectrum[h].real)
        out.write("analyzer-input %d %s\n" % (n, numbers(x)))
        out.write("analyzer-levels %d %s\n" % (n, numbers(decibels(m))))


def hann32(n):
    i = np.arange(n, dtype=f32)
    return (f32(0.5) - f32(0.5) * np.cos((i * f32(6.2831855)) / f32(n - 1))).astype(f32)


def correlate(c, p, n, m, f):
    """The correlation job: windowing, silence test, phase-weighted cross spectrum, lag choice, refinement."""
    w = hann32(n)
    wc, wp = (w * c).astype(np.float64), (w * p).astype(np.float64)
    if np.sum(wc * wc) / n < 1e-6 or np.sum(wp * wp) / n < 1e-6:
        return 0.0, 0.0
    a, b = np.fft.rfft(wc), np.fft.rfft(wp)
    x = a * np.conj(b)
    x[0] = x[1] = 0
    x[n // 2] = 0
    mag = np.abs(x[2:n // 2])
    g = (np.sum(mag) / (n // 2 - 2)) * 0.25 + 1e-20
    x[2:n // 2] /= mag + g
    r = np.fft.irfft(x, n)
    lags = max(1, min(m, n))
    seg = r[:lags]
    peak_lag = int(np.argmax(seg))
    peak = seg[peak_lag]
    lag, chosen = peak_lag, peak
    if peak > 0:
        for L in range(1, peak_lag):
            if r[L] >= 0.7 * peak and r[L] > r[L - 1] and r[L] >= r[L + 1]:
                lag, chosen = L, r[L]
                break
    spread = np.sum(np.abs(seg))
    i = np.arange(1, n - lag - 1)
    d = (c[lag + i + 1].astype(np.float64) - c[lag + i - 1]) * 0.5
    if f >= 0:
        q = p[i] + f * (p[i + 1].astype(np.float64) - p[i])
    else:
        q = p[i] + f * (p[i].astype(np.float64) - p[i - 1])
    e = q - c[lag + i]
    sdd, sed = np.sum(d * d), np.sum(e * d)
    offset = np.clip(sed / sdd, -1, 1) if sdd > 0 else 0.0
    confidence = max(0.0, 1 - (spread / lags) / chosen) if chosen > 0 else 0.0
    return lag + offset, confidence


def periodic(t, period, harmonics, phases):
    return sum(a * np.sin(2 * np.pi * (h + 1) * t / period + ph) for h, (a, ph) in enumerate(zip(harmonics, phases)))


def correlation(out):
    n = 8192
    for case in range(6):
        period = rng.uniform(60.0, 300.0)
        count = int(rng.integers(1, 6))
        harmonics = [1.0] + [rng.uniform(0.0, 0.4) / (h + 2) ** 2 for h in range(count)]
        phases = rng.uniform(0, 2 * np.pi, len(harmonics))
        delay = rng.uniform(0.0, period * 0.9)
        f = float(f32(rng.uniform(-0.5, 0.5))) if case % 2 else 0.0
        t = np.arange(n + 2, dtype=np.float64)
        # The anchored window starts at the rounded anchor, which lies f before the anchor; the newest window
        # lags the signal from the anchor on by `delay`.
        p = periodic(t, period, harmonics, phases).astype(f32)[:n]
        c = periodic(t + f - delay, period, harmonics, phases).astype(f32)[:n]
        lag, confidence = correlate(c, p, n, n // 2, f)
        full = signal.correlate(c.astype(np.float64), p.astype(np.float64), mode="full")
        # full[n - 1 + k] sums c[i + k] p[i]: the newest window shifted k to the left against the anchored one.
        argmax = int(np.argmax(full[n - 1:n - 1 + n // 2]))
        out.write("corr %d %.9g %.9g %.9g %d %.9g\n" % (n, f, lag, confidence, argmax, delay))
        out.write("corr-current %s\n" % numbers(c))
        out.write("corr-previous %s\n" % numbers(p))


def encode(db):
    v = (db + 180.0) / 192.0
    v = np.where(v > 0, v, 0.0)
    v = np.minimum(v, 1.0)
    return np.minimum((v * 65535.0 + 0.5).astype(np.int64), 65535)


def bin_table(levels, guard=10):
    return np.concatenate([np.full(guard, levels[0]), levels, np.full(guard, levels[-1])])


def plain_line(table, bins, width, lowest, log_axis, guard=10):
    span = np.log2(1.0 / lowest) if log_axis else float(bins)
    g = span / max(width - 1, 1)
    bin100 = bins * lowest
    out = np.zeros(width)
    for x in range(width):
        e0, e1 = x * g, (x + 1) * g
        if log_axis:
            e0, e1 = bin100 * 2.0 ** e0, bin100 * 2.0 ** e1
        lo, hi = min(e0, e1), max(e0, e1)
        if np.ceil(hi) > np.floor(lo) + 1:
            first = int(np.clip(np.floor(lo), 0, bins - 1))
            end = max(int(min(np.ceil(hi), bins)), first + 1)
            out[x] = np.max(table[guard + first:guard + end])
        else:
            v = (lo + hi) / 2
            i = int(np.floor(v))
            fr = v - i
            out[x] = (1 - fr) * table[guard + i] + fr * table[guard + i + 1]
    return out


def spectrogram(out):
    n, width, hop, rate = 1024, 240, 256, 44100.0
    lines = 14
    total = n + hop + (lines - 1) * hop
    t = np.arange(total) / rate
    # A rising and a falling chirp over loud noise, so that every bin stays within reach of float precision.
    chirp0 = 0.6 * signal.chirp(t, f0=300.0, t1=t[-1], f1=9000.0, method="logarithmic")
    chirp1 = 0.6 * signal.chirp(t, f0=12000.0, t1=t[-1], f1=500.0, method="linear")
    ch = [(chirp0 + 0.2 * rng.standard_normal(total)).astype(f32),
          (chirp1 + 0.2 * rng.standard_normal(total)).astype(f32)]
    w = blackman32(n)
    h, bins = n // 2, n // 2 + 1
    lowest = 100.0 / (rate / 2)
    starts = [hop - 1 + k * hop for k in range(lines)]
    # The wide case shows the log axis's layout at N = 1024 and 2000 points: the last point lies beyond
    # Nyquist and takes its level.
    for log_axis, plain_width, plain_lines in ((1, width, lines), (0, width, lines), (1, 2000, 3)):
        out.write("sgram-case plain %d %d %d %d %d\n" % (n, plain_width, hop, log_axis, plain_lines))
        out.write("sgram-ch0 %s\n" % numbers(ch[0][:n + hop * plain_lines]))
        out.write("sgram-ch1 %s\n" % numbers(ch[1][:n + hop * plain_lines]))
        for start in starts[:plain_lines]:
            codes = []
            for c in range(2):
                frame = (ch[c][start:start + n] * w).astype(f32).astype(np.float64)
                s = np.fft.rfft(frame) / n
                m = np.abs(s)
                m[0], m[h] = abs(s[0].real), abs(s[h].real)
                codes.append(encode(plain_line(bin_table(decibels(m)), bins, plain_width, lowest, log_axis)))
            out.write("sgram-line %s\n" % " ".join("%d %d" % (a, b) for a, b in zip(codes[0], codes[1])))

    # Reassigned: derivative and time-weighted windows, corrections, accumulation spread lines wide.
    d = np.zeros(n, dtype=f32)
    d[0] = w[1] - w[0]
    d[1:-1] = (w[2:] - w[:-2]) / f32(2)
    d[-1] = w[-1] - w[-2]
    tw = (w.astype(np.float64) * (np.arange(n) - (n - 1) / 2.0)).astype(f32)
    sw = np.sum(w.astype(np.float64))
    bandwidth = n * np.sum(w.astype(np.float64) ** 2) / sw ** 2
    spread = int(np.clip(np.ceil((n // 2) / max(hop, 1)), 1, 64))
    ring_length = 2 * spread + 1
    # A bin whose point or line lies within float noise of a rounding edge may land on either side in a
    # single-precision transform: the points it may reach are written as -1 (not compared).
    edge = 3e-4
    for log_axis in (1, 0):
        acc = np.zeros((ring_length, width, 2))
        unsure = np.zeros((ring_length, width, 2), dtype=bool)
        unit = (np.log2(1.0 / lowest) if log_axis else float(bins)) / (width - 1)
        bin100 = bins * lowest
        emitted = []
        for column_count, start in enumerate(starts):
            for c in range(2):
                x = ch[c][start:start + n]
                sx = np.fft.rfft((x * w).astype(f32).astype(np.float64)) / n
                sd = np.fft.rfft((x * d).astype(f32).astype(np.float64)) / n
                st = np.fft.rfft((x * tw).astype(f32).astype(np.float64)) / n
                # The transform's stored imaginary parts are the negated ones.
                xr, xi, dr, di, tr, ti = sx.real, -sx.imag, sd.real, -sd.imag, st.real, -st.imag
                xi[0] = xi[h] = di[0] = di[h] = ti[0] = ti[h] = 0
                p = xr * xr + xi * xi
                for k in range(bins):
                    if p[k] <= 1e-20:
                        continue
                    fc = n / (2 * np.pi) * (xr[k] * di[k] - xi[k] * dr[k]) / p[k]
                    tc = (xr[k] * tr[k] + xi[k] * ti[k]) / p[k]
                    v = k + fc
                    if v <= 0:
                        continue
                    position = np.log2(v / bin100) / unit if log_axis else v / unit
                    rounded = position + 0.5
                    if not (-1 < rounded < width):
                        continue
                    point = int(rounded)
                    shift = tc / hop
                    if not abs(shift) < spread + 0.5:
                        continue
                    lines = int(np.floor(abs(shift) + 0.5)) * (1 if shift >= 0 else -1)
                    column = column_count + lines
                    if column < 0:
                        continue
                    acc[column % ring_length, point, c] += p[k]
                    near_point = abs(rounded - round(rounded)) < edge
                    near_line = abs(abs(shift) - np.floor(abs(shift)) - 0.5) < edge
                    for dp, dl in ([(-1, 0), (0, 0), (1, 0)] if near_point else []) + \
                            ([(0, -1), (0, 0), (0, 1)] if near_line else []):
                        q, col = point + dp, column + dl
                        if 0 <= q < width and col >= 0:
                            unsure[col % ring_length, q, c] = True
            if column_count - spread >= 0:
                a = (column_count - spread) % ring_length
                codes = encode(decibels(np.sqrt(acc[a] / max(bandwidth, 1e-9))))
                codes[unsure[a]] = -1
                emitted.append(codes)
                acc[a] = 0
                unsure[a] = False
        out.write("sgram-case reassigned %d %d %d %d %d\n" % (n, width, hop, log_axis, len(emitted)))
        out.write("sgram-ch0 %s\n" % numbers(ch[0]))
        out.write("sgram-ch1 %s\n" % numbers(ch[1]))
        for line in emitted:
            out.write("sgram-line %s\n" % " ".join("%d %d" % (a, b) for a, b in line))


def main():
    with open(sys.argv[1], "w") as out:
        windows(out)
        analyzer(out)
        correlation(out)
        spectrogram(out)


main()
