#!/usr/bin/env python3
"""Fits the circuit's free element values (the .param list of valdora_circuit.net) to the reference
behaviour, by least squares over a native build of the generated solver.

Stages: the static table first (levels and needle readings), then attack and release timing together
with the static table. The measurements are those of valdora_measure (audioplugins/valdora/reference/ReferenceBehaviour.cpp),
built here with the tunable values read at run time; worker processes (six unless --workers says otherwise) evaluate in parallel.

  fit_circuit.py                 fit from the values in the netlist, write them back, regenerate
  fit_circuit.py --stage static  only the static stage
  fit_circuit.py --stage search  a coordinate search over all readings (--max-steps sweeps)
  fit_circuit.py --report        measure the netlist's values and print the residuals, change nothing
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
NETLIST = HERE / "valdora_circuit.net"
sys.path.insert(0, str(HERE))
import generate_circuit as gen  # noqa: E402

NONE = -1000.0
# Every reading costs nothing inside its tolerance (less a slack, so the values keep clear of the
# edges) and grows beyond it: static misses in units of STATIC_UNIT_DB, timing misses in fractions of
# the passing interval, weighted so that a timing miss weighs more than a static one of the same size.
STATIC_SLACK_DB = 0.15
STATIC_UNIT_DB = 0.05
TIMING_TOLERANCE = 0.1
TIMING_MARGIN = 0.45
TIMING_WEIGHT = 3.0

# Which values each stage tunes. Rsf and Rvin only scale the detector like Rvf does, so they stay.
STATIC_PARAMS = ["Rvf", "Rp", "Rbias", "Rmf", "R12", "Rx2", "Rx1", "Rtt", "Rtp", "Rti", "Roff", "Rr1", "Rout", "Kmakeup",
                 "Rq2", "Rq1", "Rtm"]
TIMING_PARAMS = STATIC_PARAMS + ["Rinj", "Rfb", "Ryf", "Cmf", "Cp", "Rmc", "Rmd", "Rdr"]
# Limits other than the default factor of 30 either way.
# Rdr stays low enough to carry the long releases, whose tail it keeps exponential.
BOUNDS = {"Rinj": (5e7, 2e10), "Rbias": (1e3, 1e6), "Cp": (1e-10, 1e-7),
          "Cmf": (5e-12, 1e-10), "Rdr": (3e6, 6e6)}
SOURCES = ["audioplugins/valdora/CircuitState.cpp", "audioplugins/valdora/ValdoraDSP.cpp",
           "audioplugins/valdora/reference/ReferenceBehaviour.cpp", "tools/circuit/measure_main.cpp"]


def build(workdir):
    inc = workdir / "CircuitEquationsFit.inc"
    text, _ = gen.generate(True)
    inc.write_text(text)
    n = len(gen.Netlist(NETLIST.read_text()).params)
    defs = workdir / "fit_params.cpp"
    defs.write_text(f"namespace valdora::circuit {{ double fitParams[{n}]; }}\n")
    exe = workdir / "valdora_measure_fit"
    cmd = ["g++", "-std=c++20", "-O2", "-DNDEBUG", f"-I{ROOT}", "-DVALDORA_CIRCUIT_FIT",
           f'-DVALDORA_CIRCUIT_EQUATIONS="{inc}"', "-o", str(exe), str(defs)] + [str(ROOT / s) for s in SOURCES]
    subprocess.run(cmd, check=True)
    return exe


class Worker:
    def __init__(self, exe):
        self.proc = subprocess.Popen([str(exe), "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)

    def ask(self, what, values):
        self.proc.stdin.write(what + " " + " ".join(repr(float(v)) for v in values) + "\n")
        self.proc.stdin.flush()
        return [float(t) for t in self.proc.stdout.readline().split()]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


class Problem:
    def __init__(self, exe, names, base, workers):
        self.workers = [Worker(exe) for _ in range(max(1, min(workers, os.cpu_count() or 2)))]
        self.pool = ThreadPoolExecutor(len(self.workers))
        self.names = names
        self.all_names = list(base)
        self.base = dict(base)
        refs = self.workers[0].ask("refs", self.values(np.zeros(0), []))
        self.n_static = len([p for p in refs]) - 2 * 11
        self.refs = np.array(refs)
        self.nfev = 0

    def values(self, theta, names):
        v = dict(self.base)
        for n, t in zip(names, theta):
            v[n] = math.exp(t)
        return [v[n] for n in self.all_names]

    def measure_many(self, what, thetas):
        jobs = []
        for i, th in enumerate(thetas):
            w = self.workers[i % len(self.workers)]
            jobs.append((w, self.values(th, self.names)))
        # One job per worker at a time: run in rounds.
        out = []
        for start in range(0, len(jobs), len(self.workers)):
            batch = jobs[start:start + len(self.workers)]
            out += list(self.pool.map(lambda j: j[0].ask(what, j[1]), batch))
        self.nfev += len(thetas)
        return out

    def residuals(self, what, measured):
        m = np.array(measured)
        refs = self.refs
        r = []
        ns = self.n_static
        if what in ("static", "all"):
            for i in range(ns):
                if refs[i] > NONE:
                    r.append(max(0.0, abs(m[i] - refs[i]) - STATIC_SLACK_DB) / STATIC_UNIT_DB)
            m = m[ns:]
        if what in ("timing", "all"):
            # A reference time of n ms is a crossing within window n, in (n - 1, n] ms; the interpolated
            # time must land within TIMING_TOLERANCE of that interval (timingMiss in ReferenceBehaviour).
            tr = refs[ns:]
            for i in range(len(tr)):
                lo = (1.0 - TIMING_TOLERANCE) * (tr[i] - 1.0)
                hi = (1.0 + TIMING_TOLERANCE) * tr[i]
                margin = TIMING_MARGIN * (hi - lo)
                miss = max(0.0, lo + margin - m[i]) + max(0.0, m[i] - (hi - margin))
                r.append(TIMING_WEIGHT * miss / (0.5 * (hi - lo)))
        r = np.array(r)
        # Beyond the tolerance a miss grows quadratically, so the fit cares about the worst points.
        return r * np.sqrt(1.0 + r * r)

    def close(self):
        for w in self.workers:
            w.close()


def start(problem, names):
    """The current values in log space and their bounds."""
    problem.names = names
    theta0 = np.array([math.log(problem.base[n]) for n in names])
    lo, hi = theta0 - math.log(30.0), theta0 + math.log(30.0)
    for i, n in enumerate(names):
        if n in BOUNDS:
            lo[i], hi[i] = math.log(BOUNDS[n][0]), math.log(BOUNDS[n][1])
            theta0[i] = min(max(theta0[i], lo[i] + 1e-9), hi[i] - 1e-9)
    return theta0, lo, hi


def search(problem, names, sweeps):
    """Coordinate search over all readings: each value in turn tries a step either way and keeps the better,
    its step growing after a success and shrinking after a failure. Slower than least squares per step, but
    it keeps going where the readings' small jumps (peaks over whole windows) stall the least-squares fit."""
    theta, lo, hi = start(problem, names)

    def costs(thetas):
        return [float(np.sum(problem.residuals("all", m) ** 2)) for m in problem.measure_many("all", thetas)]

    best = costs([theta])[0]
    print(f"[search] start: cost {best:.4f}", flush=True)
    step = np.full(len(names), 0.1)
    for sweep in range(sweeps):
        for i in range(len(names)):
            trials = []
            for sign in (1.0, -1.0):
                t = theta.copy()
                t[i] = min(max(t[i] + sign * step[i], lo[i]), hi[i])
                trials.append(t)
            c = costs(trials)
            j = int(np.argmin(c))
            if c[j] < best:
                best, theta = c[j], trials[j]
                step[i] *= 1.5
            else:
                step[i] *= 0.5
        print(f"[search] sweep {sweep + 1}: cost {best:.4f}", flush=True)
    for n, t in zip(names, theta):
        problem.base[n] = math.exp(t)


def fit(problem, what, names, max_nfev):
    theta0, lo, hi = start(problem, names)
    cache = {}

    def f(theta):
        key = theta.tobytes()
        if key not in cache:
            cache[key] = problem.residuals(what, problem.measure_many(what, [theta])[0])
        return cache[key]

    def jac(theta):
        f0 = f(theta)
        steps = []
        thetas = []
        for i in range(len(theta)):
            h = 0.02
            t = theta.copy()
            t[i] += h
            thetas.append(t)
            steps.append(h)
        cols = problem.measure_many(what, thetas)
        J = np.zeros((len(f0), len(theta)))
        for i, (c, h) in enumerate(zip(cols, steps)):
            J[:, i] = (problem.residuals(what, c) - f0) / h
        return J

    def report(theta):
        r = f(theta)
        worst = float(np.max(np.abs(r)))
        return f"cost {0.5 * float(r @ r):.4f}, worst residual {worst:.3f} (0: every reading inside its slack)"

    print(f"[{what}] start: {report(theta0)}", flush=True)
    res = least_squares(f, theta0, jac=jac, bounds=(lo, hi), x_scale="jac", max_nfev=max_nfev, ftol=1e-10,
                        xtol=1e-10, gtol=1e-10, verbose=0)
    print(f"[{what}] end after {res.nfev} steps: {report(res.x)}", flush=True)
    for n, t in zip(names, res.x):
        problem.base[n] = math.exp(t)
    return res


def format_value(v):
    for suffix, scale in (("M", 1e6), ("k", 1e3)):
        if abs(v) >= scale:
            return f"{v / scale:.6g}{suffix}"
    return f"{v:.6g}"


def write_params(values):
    text = NETLIST.read_text()

    def repl(m):
        name = m.group(1)
        return f".param {name} {format_value(values[name])}" if name in values else m.group(0)

    text = re.sub(r"^\.param (\S+) (\S+)$", repl, text, flags=re.M)
    NETLIST.write_text(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--stage", choices=["static", "timing", "both", "search"], default="both")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--max-steps", type=int, default=40, help="least-squares steps, or search sweeps")
    ap.add_argument("--workers", type=int, default=6, help="worker processes (at most the core count)")
    args = ap.parse_args()
    net = gen.Netlist(NETLIST.read_text())
    with tempfile.TemporaryDirectory() as tmp:
        exe = build(Path(tmp))
        problem = Problem(exe, [], net.params, args.workers)
        try:
            if args.report:
                m = problem.measure_many("all", [np.zeros(0)])[0]
                r = problem.residuals("all", m)
                print(" ".join(f"{v:+.2f}" for v in r))
                print(f"worst residual {np.max(np.abs(r)):.3f} (0: every reading inside its slack)")
                return 0
            if args.stage in ("static", "both"):
                fit(problem, "static", STATIC_PARAMS, args.max_steps)
            if args.stage in ("timing", "both"):
                fit(problem, "all", TIMING_PARAMS, args.max_steps)
            if args.stage == "search":
                search(problem, TIMING_PARAMS, args.max_steps)
        finally:
            problem.close()
        values = {n: problem.base[n] for n in net.params}
        # Keep what the fit found with the precision the netlist prints.
        write_params(values)
    subprocess.run([sys.executable, str(HERE / "generate_circuit.py")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
