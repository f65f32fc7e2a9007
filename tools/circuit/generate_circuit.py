#!/usr/bin/env python3
"""Turns the compressor's netlist (valdora_circuit.net) into straight-line C++.

Writes audioplugins/valdora/CircuitEquations.inc: the residual of the circuit's
64 nonlinear equations, their Jacobian, a fixed-order sparse elimination that
solves J d = F without pivoting, the history update of the trapezoidal rule,
the output-stage constants and the quiescent operating point (all inputs at 0,
component words at their defaults).

  generate_circuit.py             rewrite the committed file
  generate_circuit.py --check     exit 1 when the committed file is stale
  generate_circuit.py --fit FILE  write a variant whose tunable values (.param)
                                  are read at run time from fitParams[] (used
                                  by fit_circuit.py; never committed)
"""

import argparse
import math
import re
import sys
from pathlib import Path

import numpy as np
import sympy as sp

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
NETLIST = HERE / "valdora_circuit.net"
OUTPUT = ROOT / "audioplugins" / "valdora" / "CircuitEquations.inc"

# The diode model and the gain cells.
DIODE_IS = 2.52e-9
DIODE_K = 22.068208418443973  # 1 / (n Vt)
DIODE_XLIM = 16.358295305403587
DIODE_ELIM = 12715029.862041963  # exp(DIODE_XLIM)
DIODE_FLOOR = 7.124576406741286e-218  # exp(-500)
DIODE_GMIN = 1e-12
DIODE_CJ0 = 4e-12
CJ_KNEE = 2.6390158215457884  # 0.5^-1.4
VCA_K = 18.87

# The state layout.
NUM_VARS = 64
NUM_FLOATING = 13
NUM_DIODES = 6
NUM_CAP_HIST = 22
WORD_VARS = 14
WORD_HIST = 78
DEFAULT_WORDS = {2: 510000.0, 3: 1800000.0, 4: 27000.0, 5: 270000.0, 6: 49000.0, 7: 0.0, 8: 1.0, 9: 1e9,
                 10: 127000.0, 11: 47000.0, 12: 1e12, 13: 2.2e-05}
INPUTS = ["vinL", "vinR", "vkey"]

SUFFIX = {"p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "k": 1e3, "M": 1e6, "G": 1e9}


# ---------------------------------------------------------------- netlist


def parse_number(tok):
    m = re.fullmatch(r"([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)([pnumkMG]?)", tok)
    if not m:
        raise ValueError(f"bad number {tok!r}")
    return float(m.group(1)) * SUFFIX.get(m.group(2), 1.0)


class Netlist:
    def __init__(self, text):
        self.elements = []
        self.params = {}  # name -> value, in file order
        self.rails = {}
        self.opamp_gain = None
        self.pins = {}
        self.out = {}
        for lineno, raw in enumerate(text.splitlines(), 1):
            line = raw.split(";")[0].strip()
            if not line or line.startswith("*"):
                continue
            tok = line.split()
            kind = tok[0]
            try:
                if kind == ".rail":
                    self.rails[tok[1]] = parse_number(tok[2])
                elif kind == ".opamp":
                    self.opamp_gain = parse_number(tok[1])
                elif kind == ".param":
                    self.params[tok[1]] = parse_number(tok[2])
                elif kind == ".pin":
                    self.pins[tok[1]] = int(tok[2])
                elif kind == ".out":
                    self.out[tok[1]] = tok[2]
                elif kind in ("R", "C"):
                    self.elements.append(dict(kind=kind, name=tok[1], a=tok[2], b=tok[3], value=tok[4]))
                elif kind == "D":
                    self.elements.append(dict(kind=kind, name=tok[1], a=tok[2], b=tok[3]))
                elif kind == "E":
                    self.elements.append(dict(kind=kind, name=tok[1], out=tok[2], p=tok[3], m=tok[4]))
                elif kind == "G":
                    self.elements.append(dict(kind=kind, name=tok[1], out=tok[2], inp=tok[3], ctrl=tok[4],
                                              value=tok[5]))
                else:
                    raise ValueError(f"unknown line kind {kind!r}")
            except (IndexError, ValueError) as e:
                raise SystemExit(f"{NETLIST.name}:{lineno}: {e}")

    def is_known(self, node):
        return node == "0" or node in self.rails or node in INPUTS


# ---------------------------------------------------------------- symbolic model


class Dexp(sp.Function):
    """exp(x) continued linearly above DIODE_XLIM and floored below -500."""

    def fdiff(self, argindex=1):
        return DexpD(self.args[0])


class DexpD(sp.Function):
    pass


class Cj(sp.Function):
    """Junction capacitance over Cj0: (1 - v)^-0.4, linearised above v = 0.5."""

    def fdiff(self, argindex=1):
        return CjD(self.args[0])


class CjD(sp.Function):
    pass


class Model:
    """The circuit's equations in sympy form, and the layout of unknowns and histories."""

    def __init__(self, net, fit_mode):
        self.net = net
        self.fit_mode = fit_mode
        self.tw = sp.Symbol("tw")
        self.words = {k: sp.Symbol(f"st[{k}]") for k in range(2, 14)}
        self.param_syms = {name: sp.Symbol(f"fitParams[{i}]") for i, name in enumerate(net.params)}
        self.inputs = {name: sp.Symbol(f"in[{i}]") for i, name in enumerate(INPUTS)}
        self.coef_defs = []  # (symbol, expression in words / tw / params)
        self.coef_index = {}
        self.assign_unknowns()
        self.build_equations()

    # Values ---------------------------------------------------------

    def value(self, tok):
        if re.fullmatch(r"w\d+", tok):
            return self.words[int(tok[1:])]
        if tok.startswith("$"):
            name = tok[1:]
            if self.fit_mode:
                return self.param_syms[name]
            return sp.Float(self.net.params[name], 17)
        return sp.Float(parse_number(tok), 17)

    def coef(self, expr):
        """A coefficient that depends only on words, tw and parameters: a folded number or a k[] slot."""
        expr = sp.sympify(expr)
        if expr.is_Number:
            return sp.Float(expr, 17)
        key = sp.srepr(expr)
        if key not in self.coef_index:
            sym = sp.Symbol(f"k[{len(self.coef_defs)}]")
            self.coef_defs.append((sym, expr))
            self.coef_index[key] = sym
        return self.coef_index[key]

    # Unknowns -------------------------------------------------------

    def assign_unknowns(self):
        net = self.net
        nodes, currents = [], []
        self.floating, self.grounded, self.diodes = [], [], []

        def add_node(n):
            if not net.is_known(n) and n not in nodes:
                nodes.append(n)

        for e in net.elements:
            if e["kind"] in ("R", "C", "D"):
                add_node(e["a"])
                add_node(e["b"])
            elif e["kind"] == "E":
                for n in (e["out"], e["p"], e["m"]):
                    add_node(n)
                currents.append("i(" + e["name"] + ")")
            elif e["kind"] == "G":
                for n in (e["out"], e["inp"], e["ctrl"]):
                    add_node(n)
            if e["kind"] == "C":
                (self.grounded if e["b"] == "0" else self.floating).append(e)
            if e["kind"] == "D":
                self.diodes.append(e)

        n_plain = len(nodes) + len(currents)
        if (n_plain, len(self.floating), len(self.diodes), len(self.floating) + len(self.grounded)) != (
                NUM_VARS - NUM_FLOATING - NUM_DIODES, NUM_FLOATING, NUM_DIODES, NUM_CAP_HIST):
            raise SystemExit(f"layout mismatch: {n_plain} nodes and currents, {len(self.floating)} floating "
                             f"capacitors, {len(self.grounded)} grounded, {len(self.diodes)} diodes")

        names = [None] * NUM_VARS
        for node, idx in net.pins.items():
            if node not in nodes:
                raise SystemExit(f"pinned node {node} does not exist")
            names[idx] = node
        free = iter(i for i in range(n_plain) if names[i] is None)
        for n in nodes + currents:
            if n not in net.pins:
                names[next(free)] = n
        for i, e in enumerate(self.floating):
            names[n_plain + i] = "v(" + e["name"] + ")"
        for i, e in enumerate(self.diodes):
            names[n_plain + NUM_FLOATING + i] = "v(" + e["name"] + ")"
        self.names = names
        self.index = {n: i for i, n in enumerate(names)}
        self.x = [sp.Symbol(f"x[{i}]") for i in range(NUM_VARS)]
        # Histories: floating capacitors, grounded ones, diode junctions, output stage.
        self.hist_names = ([e["name"] for e in self.floating] + [e["name"] for e in self.grounded] +
                           ["Cj(" + e["name"] + ")" for e in self.diodes])
        self.h = [sp.Symbol(f"h[{k}]") for k in range(len(self.hist_names))]

    def volt(self, node):
        if node == "0":
            return sp.Integer(0)
        if node in self.net.rails:
            return sp.Float(self.net.rails[node], 17)
        if node in self.inputs:
            return self.inputs[node]
        return self.x[self.index[node]]

    # Equations ------------------------------------------------------

    def build_equations(self):
        F = [sp.Integer(0)] * NUM_VARS
        tw = self.tw
        A = sp.Float(self.net.opamp_gain, 17)

        def leave(node, current):
            if not self.net.is_known(node):
                F[self.index[node]] += current

        hist_of = {name: k for k, name in enumerate(self.hist_names)}
        self.nl_defs = []  # (kind, variable index): the nonlinear values the residual caches
        # The same equations with each device's current as a symbol of its own, dev[m]: linear in the
        # unknowns and the device currents (see LinearForm).
        F_lin = [sp.Integer(0)] * NUM_VARS
        dev_current = []
        self.dev = []  # per device: (kind, controlling variable, input variable or None, coefficient)
        self.diode_terms = []  # per diode: (device, voltage variable, Cj0 * tw coefficient, junction history)

        def leave_lin(node, current):
            if not self.net.is_known(node):
                F_lin[self.index[node]] += current
        for e in self.net.elements:
            kind = e["kind"]
            if kind == "R":
                g = self.coef(1 / self.value(e["value"]))
                i = g * (self.volt(e["a"]) - self.volt(e["b"]))
                leave(e["a"], i)
                leave(e["b"], -i)
                leave_lin(e["a"], i)
                leave_lin(e["b"], -i)
            elif kind == "C":
                kc = self.coef(self.value(e["value"]) * tw)
                s = self.h[hist_of[e["name"]]]
                if e["b"] == "0":
                    leave(e["a"], kc * (self.volt(e["a"]) - s))
                    leave_lin(e["a"], kc * (self.volt(e["a"]) - s))
                else:
                    c = self.index["v(" + e["name"] + ")"]
                    i = kc * (self.x[c] - s)
                    leave(e["a"], i)
                    leave(e["b"], -i)
                    leave_lin(e["a"], i)
                    leave_lin(e["b"], -i)
                    F[c] = F_lin[c] = self.x[c] - (self.volt(e["a"]) - self.volt(e["b"]))
            elif kind == "D":
                d = self.index["v(" + e["name"] + ")"]
                v = self.x[d]
                kj = self.coef(DIODE_CJ0 * tw)
                s = self.h[hist_of["Cj(" + e["name"] + ")"]]
                i = (DIODE_IS * (Dexp(DIODE_K * v) - 1) + DIODE_GMIN * v + kj * Cj(v) * (v - s))
                leave(e["a"], i)
                leave(e["b"], -i)
                m = sp.Symbol(f"dev[{len(self.dev)}]")
                self.diode_terms.append((len(self.dev), d, kj, s))
                self.dev.append(("D", d, None, None))
                dev_current.append(i)
                leave_lin(e["a"], m)
                leave_lin(e["b"], -m)
                F[d] = F_lin[d] = v - (self.volt(e["a"]) - self.volt(e["b"]))
            elif kind == "E":
                ie = self.index["i(" + e["name"] + ")"]
                leave(e["out"], -self.x[ie])
                leave_lin(e["out"], -self.x[ie])
                F[ie] = F_lin[ie] = self.volt(e["out"]) - A * (self.volt(e["p"]) - self.volt(e["m"]))
            elif kind == "G":
                g = sp.exp(-VCA_K * self.volt(e["ctrl"]))
                gain = self.coef(1 / self.value(e["value"]))
                leave(e["out"], -g * self.volt(e["inp"]) * gain)
                m = sp.Symbol(f"dev[{len(self.dev)}]")
                self.dev.append(("G", self.x.index(self.volt(e["ctrl"])), self.x.index(self.volt(e["inp"])), gain))
                dev_current.append(g * self.volt(e["inp"]) * gain)
                leave_lin(e["out"], -m)
        self.F = F
        self.F_lin = [sp.expand(f) for f in F_lin]

        # Jacobian by differentiation, then the nonlinear calls become cached values nl[].
        J = {}
        for r, f in enumerate(F):
            for sym in sorted(f.free_symbols, key=lambda s: s.name):
                if sym.name.startswith("x["):
                    J[(r, self.x.index(sym))] = sp.diff(f, sym)
        subs = {}
        nl = 0
        for e in self.diodes:
            v = self.x[self.index["v(" + e["name"] + ")"]]
            for fn, arg in ((Dexp, DIODE_K * v), (DexpD, DIODE_K * v), (Cj, v), (CjD, v)):
                subs[fn(arg)] = sp.Symbol(f"nl[{nl}]")
                self.nl_defs.append((fn.__name__, self.x.index(v)))
                nl += 1
        for e in self.net.elements:
            if e["kind"] == "G":
                c = self.volt(e["ctrl"])
                subs[sp.exp(-VCA_K * c)] = sp.Symbol(f"nl[{nl}]")
                self.nl_defs.append(("Vca", self.x.index(c)))
                nl += 1
        self.F = [sp.expand(f.xreplace(subs)) for f in F]
        # Each device's current and its derivative by its controlling variable, from the cached values.
        self.dev_current = [sp.expand(i.xreplace(subs)) for i in dev_current]
        self.dev_slope = [sp.expand(sp.diff(i, self.x[d[1]]).xreplace(subs)) for i, d in zip(dev_current, self.dev)]
        self.J = {rc: sp.expand(j.xreplace(subs)) for rc, j in J.items()}
        for f in self.F + list(self.J.values()):
            bad = [a for a in f.atoms(sp.Function)]
            if bad:
                raise SystemExit(f"unreplaced function calls {bad}")


# ---------------------------------------------------------------- numeric model


def nl_values(model, x):
    out = []
    for kind, idx in model.nl_defs:
        v = x[idx]
        if kind in ("Dexp", "DexpD"):
            a = DIODE_K * v
            if a >= DIODE_XLIM:
                out.append(DIODE_ELIM * (a + 1 - DIODE_XLIM) if kind == "Dexp" else DIODE_ELIM)
            elif a < -500:
                out.append(DIODE_FLOOR if kind == "Dexp" else 0.0)
            else:
                out.append(math.exp(a))
        elif kind == "Cj":
            out.append((1 - v) ** -0.4 if v < 0.5 else CJ_KNEE * (0.3 + 0.4 * v))
        elif kind == "CjD":
            out.append(0.4 * (1 - v) ** -1.4 if v < 0.5 else CJ_KNEE * 0.4)
        else:
            out.append(math.exp(-VCA_K * v))
    return out


class Numeric:
    """numpy versions of residual and Jacobian, for the quiescent point and the pivot order."""

    def __init__(self, model, params):
        self.model = model
        ksyms = [s for s, _ in model.coef_defs]
        xs, hs = model.x, model.h
        ins = list(model.inputs.values())
        nls = [sp.Symbol(f"nl[{i}]") for i in range(len(model.nl_defs))]
        self.args = xs + hs + ins + ksyms + nls
        self.f = sp.lambdify(self.args, model.F, "math")
        keys = list(model.J)
        self.jkeys = keys
        self.j = sp.lambdify(self.args, [model.J[k] for k in keys], "math")
        wsyms = list(model.words.values())
        psyms = list(model.param_syms.values()) if model.fit_mode else []
        self.kf = sp.lambdify([model.tw] + wsyms + psyms, [d for _, d in model.coef_defs], "math")
        self.params = params

    def coefs(self, tw, words):
        return self.kf(tw, *[words[k] for k in range(2, 14)], *self.params)

    def residual(self, x, h, inp, k):
        return np.array(self.f(*x, *h, *inp, *k, *nl_values(self.model, x)))

    def jacobian(self, x, h, inp, k):
        vals = self.j(*x, *h, *inp, *k, *nl_values(self.model, x))
        J = np.zeros((NUM_VARS, NUM_VARS))
        for (r, c), v in zip(self.jkeys, vals):
            J[r, c] = v
        return J


def quiescent(model, num):
    """The operating point with every input at 0 and the default words: capacitors carry no current."""
    k = num.coefs(0.0, DEFAULT_WORDS)
    h = [0.0] * len(model.h)
    x = np.zeros(NUM_VARS)
    for it in range(400):
        F = num.residual(x, h, [0, 0, 0], k)
        if np.max(np.abs(F)) < 1e-13:
            break
        d = np.linalg.solve(num.jacobian(x, h, [0, 0, 0], k), F)
        lam = 1.0 if it < 20 else 0.5
        step = np.max(np.abs(d))
        if step > 0.5:  # keep the diodes' exponentials in range on the way
            lam *= 0.5 / step
        x = x - lam * d
        # An op-amp whose inputs rest away from 0 V leaves a rounding floor in its residual.
        if np.all(np.abs(d) <= 1e-12 * (1.0 + np.abs(x))):
            break
    else:
        raise SystemExit("quiescent point did not converge")
    hist = []
    for e in model.floating:
        hist.append(x[model.index["v(" + e["name"] + ")"]])
    for e in model.grounded:
        hist.append(x[model.index[e["a"]]])
    for e in model.diodes:
        hist.append(x[model.index["v(" + e["name"] + ")"]])
    return x, hist


def transient_samples(model, num, x0, h0, states=None):
    """Jacobians along a short loud transient at several step sizes, for choosing stable pivots; the
    points they were taken at (step factor, words, unknowns, histories) go to `states` when given."""
    mats = []
    words = dict(DEFAULT_WORDS)
    words.update({2: 270000.0, 3: 3.9e6, 4: 212.0, 10: 118000.0, 6: 48500.0, 11: 47000.0, 12: 1e12})
    for tw in (0.0, 88200.0, 88200.0 * 16, 192000.0 * 16):
        k = num.coefs(tw, words)
        x, h = x0.copy(), list(h0)
        for n in range(160 if tw else 1):
            amp = 8.705 * (3.0 if n < 80 else 0.001)
            t = n / 44100.0 * (88200.0 / tw if tw else 0.0)
            inp = [amp * math.sin(2 * math.pi * 1000 * t), amp * math.sin(2 * math.pi * 1000 * t), 0.0]
            for it in range(30):
                F = num.residual(x, h, inp, k)
                J = num.jacobian(x, h, inp, k)
                if n % 9 == 0 and it < 2:
                    mats.append(J)
                    if states is not None and tw:
                        states.append((tw, words, x.copy(), list(h)))
                d = np.linalg.solve(J, F)
                x = x - d
                if np.max(np.abs(d)) < 1e-12:
                    break
            if not tw:
                break
            # advance histories (2v - s)
            for i, e in enumerate(model.floating):
                h[i] = 2 * x[model.index["v(" + e["name"] + ")"]] - h[i]
            nf = len(model.floating)
            for i, e in enumerate(model.grounded):
                h[nf + i] = 2 * x[model.index[e["a"]]] - h[nf + i]
            ng = nf + len(model.grounded)
            for i, e in enumerate(model.diodes):
                h[ng + i] = 2 * x[model.index["v(" + e["name"] + ")"]] - h[ng + i]
    return mats


# ---------------------------------------------------------------- elimination order


CONST, STEP, ITER = 0, 1, 2


# A value in the emitted code: (CONST, number) or (kind, name).
def ref(v):
    return repr(float(v[1])) if v[0] == CONST else v[1]


def nonzero(v):
    return not (v[0] == CONST and v[1] == 0.0)


def kind_of(expr):
    """CONST: a number; STEP: depends only on the coefficients k (the words and the step); ITER: the rest."""
    expr = sp.sympify(expr)
    if expr.is_Number:
        return CONST
    if all(s.name.startswith("k[") for s in expr.free_symbols):
        return STEP
    return ITER


def choose_pivots(pattern, samples, iter_entries, threshold=0.05, rows=None, cols=None):
    """Markowitz order with a threshold test that must hold in every sample matrix.

    Pivots whose row and column hold no entry that changes between Newton iterations come first, so
    that their whole elimination can be done once per solve; the rest follow. `rows` and `cols` limit
    the order to a diagonal block (its rows must hold no entry outside its columns).
    """
    rows = set(range(NUM_VARS)) if rows is None else set(rows)
    cols = set(range(NUM_VARS)) if cols is None else set(cols)
    block = (set(rows), set(cols))
    S = set(pattern)
    it = set(iter_entries)
    mats = [m.copy() for m in samples]
    order = []
    while rows:
        rcount = {r: 0 for r in rows}
        ccount = {c: 0 for c in cols}
        iter_rows, iter_cols = set(), set()
        for (r, c) in S:
            if r in rows and c in cols:
                rcount[r] += 1
                ccount[c] += 1
                if (r, c) in it:
                    iter_rows.add(r)
                    iter_cols.add(c)
        best = None
        for phase in (1, 2):
            for (r, c) in S:
                if r not in rows or c not in cols:
                    continue
                if phase == 1 and (r in iter_rows or c in iter_cols):
                    continue
                ratio = 1.0
                for m in mats:
                    colmax = max(abs(m[rr, c]) for rr in rows)
                    if colmax == 0:
                        continue
                    ratio = min(ratio, abs(m[r, c]) / colmax)
                if ratio < threshold:
                    continue
                cost = ((rcount[r] - 1) * (ccount[c] - 1), -ratio, r, c)
                if best is None or cost < best[0]:
                    best = (cost, r, c)
            if best is not None:
                break
        if best is None:
            if threshold < 1e-6:
                raise SystemExit("no stable pivot order found")
            return choose_pivots(pattern, samples, iter_entries, threshold * 0.3, *block)
        _, r, c = best
        order.append((r, c))
        rows.discard(r)
        cols.discard(c)
        urow = [cc for (rr, cc) in S if rr == r and cc in cols]
        for (r2, c2) in list(S):
            if c2 == c and r2 in rows:
                for cc in urow:
                    S.add((r2, cc))
                    if (r2, c) in it or (r, cc) in it or (r, c) in it:
                        it.add((r2, cc))
        for m in mats:
            p = m[r, c]
            for r2 in rows:
                if m[r2, c] != 0:
                    l = m[r2, c] / p
                    m[r2, :] -= l * m[r, :]
                    m[r2, c] = 0.0
    return order, S


# ---------------------------------------------------------------- linear form


class LinearForm:
    """The equations as A x + N dev = b: A and N hold only coefficients (the component words and the
    step), b the inputs and histories, dev the devices' currents.

    The unknowns split into an upstream block, whose equations involve neither a device current nor an
    unknown outside the block (the inputs, the key path up to the detector cell's input, the threshold
    reference), and the loop block with everything else. A is block triangular, so the loop block's
    part of the factorisation depends only on the words its own entries use.
    """

    def __init__(self, model):
        self.model = model
        devs = [sp.Symbol(f"dev[{i}]") for i in range(len(model.dev))]
        self.A, self.N = {}, {}
        for r, f in enumerate(model.F_lin):
            for sym in f.free_symbols:
                if sym.name.startswith("x["):
                    self.A[(r, model.x.index(sym))] = sp.diff(f, sym)
                elif sym.name.startswith("dev["):
                    self.N[(r, devs.index(sym))] = sp.diff(f, sym)
        for e in list(self.A.values()) + list(self.N.values()):
            if kind_of(e) == ITER:
                raise SystemExit(f"the linear part depends on the unknowns: {e}")
        zero = {sym: 0 for sym in model.x + devs}
        self.b = [sp.expand(-f.xreplace(zero)) for f in model.F_lin]
        self.split_blocks()

    def split_blocks(self):
        from scipy.sparse import csr_matrix
        from scipy.sparse.csgraph import connected_components, maximum_bipartite_matching

        pattern = np.zeros((NUM_VARS, NUM_VARS))
        for (r, c) in self.A:
            pattern[r, c] = 1.0
        row_of = maximum_bipartite_matching(csr_matrix(pattern), perm_type="row")
        if np.any(row_of < 0):
            raise SystemExit("the linear part is structurally singular")
        var_of = {int(row_of[c]): c for c in range(NUM_VARS)}
        # Variable v depends on c when the equation matched to v involves c; strongly connected
        # components are the blocks of the triangular form.
        deps = np.zeros((NUM_VARS, NUM_VARS))
        for (r, c) in self.A:
            deps[var_of[r], c] = 1.0
        _, label = connected_components(csr_matrix(deps), directed=True, connection="strong")
        loop = {var_of[r] for (r, _) in self.N}
        grown = True
        while grown:
            grown = False
            for (r, c) in self.A:
                if c in loop and var_of[r] not in loop:
                    loop.add(var_of[r])
                    grown = True
            for v in list(loop):
                for u in range(NUM_VARS):
                    if label[u] == label[v] and u not in loop:
                        loop.add(u)
                        grown = True
        self.loop_vars = sorted(loop)
        self.up_vars = [v for v in range(NUM_VARS) if v not in loop]
        self.loop_rows = sorted(int(row_of[v]) for v in self.loop_vars)
        self.up_rows = sorted(int(row_of[v]) for v in self.up_vars)
        for d in self.model.dev:
            if d[1] not in loop:
                raise SystemExit(f"device control {self.model.names[d[1]]} is outside the loop block")
            if d[2] is not None and d[2] in loop:
                raise SystemExit(f"gain-cell input {self.model.names[d[2]]} must be upstream of the devices")

    def numeric(self, num, tw, words):
        k = num.coefs(tw, words)
        ksyms = [sym for sym, _ in self.model.coef_defs]
        A = np.zeros((NUM_VARS, NUM_VARS))
        for (r, c), e in self.A.items():
            A[r, c] = float(e.xreplace(dict(zip(ksyms, k))))
        return A

    def sample_matrices(self, num):
        """A at the ends of every word's range and at the step sizes the solver uses."""
        sets = []
        for ratio in ((270000.0, 3.9e6, 118000.0), (510000.0, 1.8e6, 162000.0), (1e12, 1.2e6, 173000.0)):
            for attack, release, auto in ((212.0, 212765.0, False), (63830.0, 2553191.0, True)):
                for thr, key, cap in ((32000.0, (47000.0, 1e12), 2.2e-5), (48500.0, (1e12, 47000.0), 3.2e-7)):
                    w = dict(DEFAULT_WORDS)
                    w.update({2: ratio[0], 3: ratio[1], 10: ratio[2], 4: attack, 5: release, 6: thr,
                              8: 1e9 if auto else 1.0, 9: 1.0 if auto else 1e9, 11: key[0], 12: key[1],
                              13: cap})
                    sets.append(w)
        return [self.numeric(num, tw, w) for tw in (88200.0, 88200.0 * 16, 192000.0 * 16) for w in sets]

    def loop_words(self):
        """The component words the loop block's entries depend on."""
        used = set()
        for (r, c), e in self.A.items():
            if c in self.loop_vars:
                used |= {s.name for s in e.free_symbols}
        words = set()
        for sym, d in self.model.coef_defs:
            if sym.name in used:
                words |= {int(s.name[3:-1]) for s in d.free_symbols if s.name.startswith("st[")}
        return sorted(words)


def fill_pattern(entries, order, n=NUM_VARS):
    """The entries of the factors when eliminating in `order`."""
    S = set(entries)
    rows = set(range(n))
    cols = set(range(n))
    for r, c in order:
        rows.discard(r)
        cols.discard(c)
        urow = [cc for (rr, cc) in S if rr == r and cc in cols]
        for (r2, c2) in list(S):
            if c2 == c and r2 in rows:
                S.update((r2, cc) for cc in urow)
    return S


# ---------------------------------------------------------------- C++ emission


def ccode(expr):
    s = sp.ccode(expr, standard="c99")
    return s


def fmt(v):
    return repr(float(v))


def emit_assignments(exprs, targets, tmp_prefix):
    """CSE over the expressions; returns C++ lines assigning each target."""
    repl, reduced = sp.cse(exprs, symbols=sp.numbered_symbols(tmp_prefix), optimizations="basic")
    lines = []
    for sym, e in repl:
        lines.append(f"    const double {sym} = {ccode(e)};")
    for t, e in zip(targets, reduced):
        lines.append(f"    {t} = {ccode(e)};")
    return lines


def emit_solver(model, order, full):
    """The Jacobian and its fixed-order elimination, split into the part that stays the same for a whole
    Newton solve (factorStep, run once per sub-step) and the part each iteration needs (solveIteration)."""
    step_exprs, step_targets, iter_exprs, iter_targets = [], [], [], []
    val = {}
    ncache = [0]
    nlocal = [0]
    step_ops, iter_ops = [], []

    def new_cache():
        ncache[0] += 1
        return f"c[{ncache[0] - 1}]"

    def new_local(prefix):
        nlocal[0] += 1
        return f"{prefix}{nlocal[0] - 1}"

    for rc in sorted(full):
        e = model.J.get(rc, sp.Integer(0))
        kd = kind_of(e)
        if kd == CONST:
            val[rc] = (CONST, float(e))
        elif kd == STEP:
            name = new_cache()
            step_exprs.append(e)
            step_targets.append(name)
            val[rc] = (STEP, name)
        else:
            name = new_local("a")
            iter_exprs.append(e)
            iter_targets.append("const double " + name)
            val[rc] = (ITER, name)

    def combine(kind, expr_fn, numeric_fn):
        if kind == CONST:
            return (CONST, numeric_fn())
        if kind == STEP:
            name = new_cache()
            step_ops.append(f"    {name} = {expr_fn()};")
            return (STEP, name)
        name = new_local("t")
        iter_ops.append(f"    const double {name} = {expr_fn()};")
        return (ITER, name)

    inv = []
    urows = []
    remaining_rows = set(range(NUM_VARS))
    remaining_cols = set(range(NUM_VARS))
    flops = 0
    for step, (r, c) in enumerate(order):
        remaining_rows.discard(r)
        remaining_cols.discard(c)
        p = val[(r, c)]
        inv.append(combine(p[0], lambda: f"1.0 / {ref(p)}", lambda: 1.0 / p[1]))
        urow = sorted(cc for (rr, cc) in full if rr == r and cc in remaining_cols)
        urow = [cc for cc in urow if not (val[(r, cc)][0] == CONST and val[(r, cc)][1] == 0.0)]
        urows.append(urow)
        for r2 in sorted(rr for (rr, cc) in full if cc == c and rr in remaining_rows):
            a = val[(r2, c)]
            if a[0] == CONST and a[1] == 0.0:
                continue
            iv = inv[step]
            lk = max(a[0], iv[0])
            l = combine(lk, lambda: f"{ref(a)} * {ref(iv)}", lambda: a[1] * iv[1])
            for cc in urow:
                b = val[(r, cc)]
                t = val.get((r2, cc), (CONST, 0.0))
                kd = max(l[0], b[0], t[0])
                if t[0] == CONST and t[1] == 0.0:
                    val[(r2, cc)] = combine(kd, lambda: f"-{ref(l)} * {ref(b)}", lambda: -l[1] * b[1])
                else:
                    val[(r2, cc)] = combine(kd, lambda: f"{ref(t)} - {ref(l)} * {ref(b)}", lambda: t[1] - l[1] * b[1])
                flops += kd == ITER
            iter_ops.append(f"    F[{r2}] -= {ref(l)} * F[{r}];")
            flops += 1
    for step in reversed(range(len(order))):
        r, c = order[step]
        terms = "".join(f" - {ref(val[(r, cc)])} * d[{cc}]" for cc in urows[step])
        iter_ops.append(f"    d[{c}] = (F[{r}]{terms}) * {ref(inv[step])};")
        flops += len(urows[step]) + 1

    lines = [f"constexpr int kFactorSlots = {max(ncache[0], 1)};", ""]
    lines.append("// The part of the Jacobian and its elimination that depends only on the coefficients: the same for")
    lines.append("// every Newton iteration, and for every sample while the component words and the step stay.")
    lines.append("inline void factorStep(const double* k, double* c) {")
    lines.append("    (void)k;")
    lines.extend(emit_assignments(step_exprs, step_targets, "s") if step_exprs else [])
    lines.extend(step_ops)
    lines.append("}")
    lines.append("")
    lines.append("// Solves J d = F for one iteration (F is destroyed; d in variable order), with the factors")
    lines.append("// from factorStep. Fixed pivot order, no pivoting: every pivot stays well away from zero.")
    lines.append("inline void solveIteration(const double* x, const double* h, const double* k, const double* nl,")
    lines.append("                           const double* c, double* F, double* d) {")
    lines.append("    (void)x;")
    lines.append("    (void)h;")
    lines.append("    (void)k;")
    lines.append("    (void)nl;")
    lines.append("    (void)c;")
    lines.extend(emit_assignments(iter_exprs, iter_targets, "q") if iter_exprs else [])
    lines.extend(iter_ops)
    lines.append("}")
    lines.append(f"// {flops} multiply-adds per iteration; {len(step_ops)} operations once per solve.")
    lines.append("")
    return lines


def emit_solves(b, forward, back):
    """The forward and back substitutions of the two blocks, in the order they run (upstream, then loop), on
    locals F<row> that start as b, without the products with a value that is 0 for every b: a row of b that
    is 0 and that no elimination has reached, and an unknown whose every term is such a product."""
    zero_rows = {r for r in range(NUM_VARS) if b[r] == 0}
    zero_unknowns = set()
    out = []
    for ph in ("u", "l"):
        for r2, r, m in forward[ph]:
            if r in zero_rows:
                continue
            if r2 in zero_rows:
                zero_rows.discard(r2)
                out.append(f"    double F{r2} = -({ref(m)} * F{r});")
                continue
            out.append(f"    F{r2} -= {ref(m)} * F{r};")
        for c, r, urow, inv in back[ph]:
            terms = [f"{ref(v)} * d[{cc}]" for v, cc in urow if cc not in zero_unknowns]
            if r in zero_rows and not terms:
                # 0 times the pivot's reciprocal, whose sign sets the zero's.
                zero_unknowns.add(c)
                zero = fmt(0.0 * inv[1]) if inv[0] == CONST else f"0.0 * {ref(inv)}"
                out.append(f"    d[{c}] = {zero};")
                continue
            first = f"F{r}" if r not in zero_rows else f"-({terms.pop(0)})"
            out.append(f"    d[{c}] = ({first}{''.join(f' - {t}' for t in terms)}) * {ref(inv)};")
    return out


def emit_linear(lf, order_up, order_loop):
    """The factorisation of A in two parts (upstream block, loop block), the solves that use them, the
    right-hand side b, and the devices: their currents, slopes and where their currents enter."""
    model = lf.model
    order = order_up + order_loop
    lf.loop_forward, lf.loop_back = [], []
    full = fill_pattern(lf.A, order)
    up_cols = set(lf.up_vars)
    slots = {"u": 0, "l": 0}
    init = {"u": ([], []), "l": ([], [])}
    ops = {"u": [], "l": []}
    forward = {"u": [], "l": []}
    back = {"u": [], "l": []}
    val = {}

    def phase(c):
        return "u" if c in up_cols else "l"

    def slot(ph):
        slots[ph] += 1
        return f"f{ph}[{slots[ph] - 1}]"

    def combine(ph, kinds, text, number):
        if all(k == CONST for k in kinds):
            return (CONST, number())
        name = slot(ph)
        ops[ph].append(f"    {name} = {text()};")
        return (STEP, name)

    for rc in sorted(full):
        e = lf.A.get(rc, sp.Integer(0))
        if kind_of(e) == CONST:
            val[rc] = (CONST, float(e))
        else:
            ph = phase(rc[1])
            name = slot(ph)
            init[ph][0].append(e)
            init[ph][1].append(name)
            val[rc] = (STEP, name)

    rows_left = set(range(NUM_VARS))
    cols_left = set(range(NUM_VARS))
    steps = []
    for r, c in order:
        ph = phase(c)
        rows_left.discard(r)
        cols_left.discard(c)
        p = val[(r, c)]
        inv = combine(ph, [p[0]], lambda: f"1.0 / {ref(p)}", lambda: 1.0 / p[1])
        urow = [cc for cc in sorted(cc for (rr, cc) in full if rr == r and cc in cols_left) if nonzero(val[(r, cc)])]
        steps.append((r, c, inv, urow, ph))
        for r2 in sorted(rr for (rr, cc) in full if cc == c and rr in rows_left):
            a = val[(r2, c)]
            if not nonzero(a):
                continue
            m = combine(ph, [a[0], inv[0]], lambda: f"{ref(a)} * {ref(inv)}", lambda: a[1] * inv[1])
            for cc in urow:
                b = val[(r, cc)]
                t = val.get((r2, cc), (CONST, 0.0))
                if nonzero(t):
                    val[(r2, cc)] = combine(ph, [t[0], m[0], b[0]], lambda: f"{ref(t)} - {ref(m)} * {ref(b)}",
                                            lambda: t[1] - m[1] * b[1])
                else:
                    val[(r2, cc)] = combine(ph, [m[0], b[0]], lambda: f"-{ref(m)} * {ref(b)}", lambda: -m[1] * b[1])
            forward[ph].append((r2, r, m))
            if ph == "l":
                lf.loop_forward.append((r2, r, m))
    for r, c, inv, urow, ph in reversed(steps):
        if ph == "l":
            lf.loop_back.append((c, r, [(cc, val[(r, cc)]) for cc in urow], inv))
        back[ph].append((c, r, [(val[(r, cc)], cc) for cc in urow], inv))
    solves = emit_solves(lf.b, forward, back)

    lines = [f"constexpr int kUpstreamSlots = {max(slots['u'], 1)};",
             f"constexpr int kLoopSlots = {max(slots['l'], 1)};",
             "// The component words the loop block's factors depend on (besides the step).",
             f"constexpr int kLoopWords[] = {{{', '.join(str(w) for w in lf.loop_words())}}};",
             ""]
    names = {"u": "Upstream", "l": "Loop"}
    what = {"u": "the upstream block (inputs, key path) and its coupling into the loop block",
            "l": "the loop block (everything the devices' currents reach)"}
    for ph in ("u", "l"):
        lines.append(f"// Factors of A for {what[ph]}.")
        lines.append(f"inline void factor{names[ph]}(const double* k, double* f{ph}) {{")
        lines.append("    (void)k;")
        if init[ph][0]:
            lines.extend(emit_assignments(init[ph][0], init[ph][1], f"{ph}s"))
        lines.extend(ops[ph])
        lines.append("}")
        lines.append("")
    live = [r for r in range(NUM_VARS) if lf.b[r] != 0]
    lines.append("// Solves A d = b for the step's inputs and histories, with the factors of both blocks. b is formed")
    lines.append("// in place, on the rows where it can be other than 0.")
    lines.append("inline void solveLinear(const double* h, const double* in, const double* k, const double* fu,")
    lines.append("                        const double* fl, double* d) {")
    for arg in ("h", "in", "k", "fu", "fl"):
        lines.append(f"    (void){arg};")
    lines.extend(emit_assignments([lf.b[r] for r in live], [f"double F{r}" for r in live], "b"))
    lines.extend(solves)
    lines.append("}")
    lines.append("")

    dev_rows = {r for (r, _) in lf.N}
    input_rows = [r for r, e in enumerate(lf.b)
                  if r not in dev_rows and any(sym.name.startswith("in[") for sym in e.free_symbols)]
    # The solver judges a step's first residual on these rows from the last balanced point's b alone, even
    # after the coefficients changed: that needs their rows of A to hold numbers only.
    if any(kind_of(e) != CONST for (r, _), e in lf.A.items() if r in input_rows):
        raise SystemExit("an input row of A depends on the component words or the step")
    input_columns = sorted({c for (r, c), e in lf.A.items() if r in input_rows and e != 0})
    lines.append("// Rows of b that hold an input and no device current, and their values (in that order) for the step's")
    lines.append("// inputs and histories. Their rows of A hold numbers only, whatever the words and the step, and")
    lines.append("// read only the unknowns kInputRowColumns.")
    lines.append(f"constexpr int kInputRows[] = {{{', '.join(str(r) for r in input_rows)}}};")
    lines.append(f"constexpr int kInputRowColumns[] = {{{', '.join(str(c) for c in input_columns)}}};")
    lines.append("inline void inputRhs(const double* h, const double* in, const double* k, double* b) {")
    lines.append("    (void)h;")
    lines.append("    (void)k;")
    lines.extend(emit_assignments([lf.b[r] for r in input_rows], [f"b[{i}]" for i in range(len(input_rows))], "n"))
    lines.append("}")
    lines.append("")
    dev = model.dev
    lines.append(f"constexpr int kDevices = {len(dev)};")
    lines.append("// Each device's controlling variable; a gain cell's current also scales with its input variable.")
    lines.append(f"constexpr int kDeviceVariable[kDevices] = {{{', '.join(str(d[1]) for d in dev)}}};")
    lines.append(f"// The diodes' voltages are the last {NUM_DIODES} unknowns, in the order of their values in nonlinear().")
    lines.append(f"constexpr int kDiodes = {NUM_DIODES};")
    lines.append(f"constexpr int kFirstDiode = {NUM_VARS - NUM_DIODES};")
    inputs = [d[2] for d in dev if d[2] is not None]
    if len(inputs) != 1:
        raise SystemExit("the solver expects exactly one gain cell among the devices")
    lines.append(f"constexpr int kCellInput = {inputs[0]};")
    terms = sorted(lf.N.items())
    lines.append("// Where the devices' currents enter the equations: row, device, sign.")
    lines.append(f"constexpr int kIncidences = {len(terms)};")
    lines.append(f"constexpr int kIncidenceRow[kIncidences] = {{{', '.join(str(r) for (r, _), _ in terms)}}};")
    lines.append(f"constexpr int kIncidenceDevice[kIncidences] = {{{', '.join(str(m) for (_, m), _ in terms)}}};")
    lines.append(f"constexpr double kIncidenceSign[kIncidences] = {{{', '.join(fmt(v) for _, v in terms)}}};")
    lines.append("")
    # The diodes all follow one model, Is (e^(Kv) - 1) + gmin v + Cj0 (2/h) Cj(v) (v - history), which the
    # solver evaluates for all six together (diodeCurrents); here only where their terms live.
    terms = model.diode_terms
    first_dev = terms[0][0]
    slot = str(terms[0][2])
    hist = [int(str(t[3])[2:-1]) for t in terms]
    if ([t[0] for t in terms] != list(range(first_dev, first_dev + NUM_DIODES)) or
            [t[1] for t in terms] != list(range(NUM_VARS - NUM_DIODES, NUM_VARS)) or
            any(str(t[2]) != slot for t in terms) or not slot.startswith("k[") or
            hist != list(range(hist[0], hist[0] + NUM_DIODES))):
        raise SystemExit("the diodes are not laid out as diodeCurrents expects")
    lines.append("// The diodes are devices kFirstDiodeDevice.. in the order of their voltages; each one's junction")
    lines.append("// history is h[kJunctionHistory + d], and k[kJunctionStep] is Cj0 times 2/h.")
    lines.append(f"constexpr int kFirstDiodeDevice = {first_dev};")
    lines.append(f"constexpr int kJunctionHistory = {hist[0]};")
    lines.append(f"constexpr int kJunctionStep = {slot[2:-1]};")
    lines.append(f"static_assert(kDiodeIs == {fmt(DIODE_IS)} && kDiodeGmin == {fmt(DIODE_GMIN)} && kDiodeK == {fmt(DIODE_K)},")
    lines.append("              \"the solver's diode model differs from the generator's\");")
    lines.append("")
    vi, vd = sp.Symbol("inputNow"), sp.Symbol("inputAt")
    cur, slope, names = [], [], []
    for m, (d, i_expr, s_expr) in enumerate(zip(dev, model.dev_current, model.dev_slope)):
        if d[0] == "D":
            continue
        i_expr = i_expr.xreplace({model.x[d[2]]: vi})
        s_expr = s_expr.xreplace({model.x[d[2]]: vd})
        cur.append(i_expr)
        slope.append(s_expr)
        names.append(m)
    lines.append("// The gain cell's current and its slope by its control at x (nonlinear values nl). The current uses")
    lines.append("// its input's value for this step (inputNow), the slope the value at x (inputAt), as the Jacobian")
    lines.append("// of the whole system at x does.")
    lines.append("inline void cellCurrent(const double* k, const double* nl, double inputNow, double inputAt, double* i,")
    lines.append("                        double* di) {")
    lines.append("    (void)k;")
    lines.extend(emit_assignments(cur + slope, [f"i[{m}]" for m in names] + [f"di[{m}]" for m in names], "v"))
    lines.append("}")
    lines.append("")
    return lines


def response_pattern(lf):
    """Which unknowns respond to each device's current (the structure of A⁻¹N, following the loop solve)."""
    cols = []
    for m in range(len(lf.model.dev)):
        F = {r for (r, mm) in lf.N if mm == m}
        for r2, r, _ in lf.loop_forward:
            if r in F:
                F.add(r2)
        d = set()
        for c, r, urow, _ in lf.loop_back:
            if r in F or any(cc in d for cc, _ in urow):
                d.add(c)
        cols.append(d)
    return cols


def device_samples(lf, num, states):
    """The devices' system I + K D at the sampled points of the transient."""
    model = lf.model
    ndev = len(model.dev)
    nls = [sp.Symbol(f"nl[{i}]") for i in range(len(model.nl_defs))]
    ksyms = [sym for sym, _ in model.coef_defs]
    slope = sp.lambdify(model.x + model.h + ksyms + nls, model.dev_slope, "math")
    N = np.zeros((NUM_VARS, ndev))
    for (r, m), v in lf.N.items():
        N[r, m] = float(v)
    controls = [d[1] for d in model.dev]
    mats = []
    for tw, words, x, h in states:
        K = np.linalg.solve(lf.numeric(num, tw, words), N)[controls, :]
        D = np.array(slope(*x, *h, *num.coefs(tw, words), *nl_values(model, x)))
        mats.append(np.eye(ndev) + K * D[None, :])
    return mats


def tearings(pattern, n):
    """Every device whose control, once known, leaves a system that is block triangular with blocks of at
    most two, with its blocks in the order they can be solved."""
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import connected_components

    for t in reversed(range(n)):
        rest = [a for a in range(n) if a != t]
        g = np.zeros((n, n))
        for (a, b) in pattern:
            if a != t and b != t and a != b:
                g[a, b] = 1.0
        _, label = connected_components(csr_matrix(g), directed=True, connection="strong")
        blocks = {}
        for a in rest:
            blocks.setdefault(label[a], []).append(a)
        blocks = list(blocks.values())
        if any(len(bl) > 2 for bl in blocks):
            continue
        ordered, done = [], set()
        while len(ordered) < len(blocks):
            for bl in blocks:
                if bl in ordered:
                    continue
                needs = {b for a in bl for (aa, b) in pattern if aa == a and b != t and b not in bl}
                if needs <= done:
                    ordered.append(bl)
                    done.update(bl)
        yield t, ordered


def torn_solve(J, g, t, blocks):
    """The emitted solve of deviceUpdate in numpy, operation for operation, for checking it."""
    a, b = {}, {}
    for bl in blocks:
        ra = [g[r] - sum(J[r, c] * a[c] for blk in blocks if blk is not bl for c in blk if c in a) for r in bl]
        rb = [-J[r, t] - sum(J[r, c] * b[c] for blk in blocks if blk is not bl for c in blk if c in b) for r in bl]
        if len(bl) == 1:
            inv = 1.0 / J[bl[0], bl[0]]
            a[bl[0]], b[bl[0]] = ra[0] * inv, rb[0] * inv
        else:
            p, q = bl
            inv = 1.0 / (J[p, p] * J[q, q] - J[p, q] * J[q, p])
            a[p] = (J[q, q] * ra[0] - J[p, q] * ra[1]) * inv
            a[q] = (J[p, p] * ra[1] - J[q, p] * ra[0]) * inv
            b[p] = (J[q, q] * rb[0] - J[p, q] * rb[1]) * inv
            b[q] = (J[p, p] * rb[1] - J[q, p] * rb[0]) * inv
    others = [c for bl in blocks for c in bl]
    zt = (g[t] - sum(J[t, c] * a[c] for c in others)) / (J[t, t] + sum(J[t, c] * b[c] for c in others))
    z = np.zeros(len(g))
    z[t] = zt
    for c in others:
        z[c] = a[c] + b[c] * zt
    return z


def solver_reads(model, responses):
    """What the solver reads of the responses: the couplings (a, b), device a's control per ampere of device
    b, that deviceUpdate uses, and per device the unknowns whose response applyResponses loads. It loads
    neighbouring unknowns together (four where none of them is a control, else two), so a response one of
    them has brings in the others' (0)."""
    controls = [d[1] for d in model.dev]
    ndev = len(controls)
    kpat = {(a, b) for b in range(ndev) for a in range(ndev) if controls[a] in responses[b]}
    reads = []
    for m in range(ndev):
        loaded = set(responses[m])
        for v in responses[m]:
            quad = set(quad_of(v))
            if not quad & set(controls):
                loaded |= quad
        loaded |= {v ^ 1 for v in responses[m] if v not in controls and v ^ 1 not in controls}
        reads.append(loaded)
    return kpat, reads


def quad_of(v):
    """The four neighbouring unknowns that one four-lane load of v brings in."""
    return list(range(v & ~3, (v & ~3) + 4))


def emit_devices_solver(lf, responses, samples):
    """The devices' Newton system (I + K D) z = g and the product of the responses with the devices'
    currents, both over their structural entries only.

    The system is solved by tearing: with one device's control z_t as a parameter, the others follow
    block by block (blocks of one or two), each as a + b z_t; the torn row then gives z_t. Every block
    inverse is independent of the others, so the dependent chain is short."""
    model = lf.model
    ndev = len(model.dev)
    controls = [d[1] for d in model.dev]
    kpat, reads = solver_reads(model, responses)
    pattern = kpat | {(a, a) for a in range(ndev)}
    # The systems are ill-conditioned (the op-amps' gain), so what counts is the backward error; the
    # tearing with the smallest on the samples is taken, and it must stay near rounding level.
    rng = np.random.default_rng(1)
    rhs = [rng.standard_normal(ndev) for _ in range(3)]

    def backward_error(torn):
        worst = 0.0
        for J in samples:
            for g in rhs:
                z = torn_solve(J, g, *torn)
                err = np.max(np.abs(J @ z - g)) / (np.max(np.abs(J)) * np.max(np.abs(z)) + np.max(np.abs(g)))
                worst = max(worst, err if np.isfinite(err) else np.inf)
        return worst

    scored = [(backward_error(torn), torn) for torn in tearings(pattern, ndev)]
    if not scored:
        raise SystemExit("the devices' system does not tear into blocks of at most two")
    err, (t, blocks) = min(scored, key=lambda e: e[0])
    if not err <= 1e-12:
        raise SystemExit(f"the torn solve of the devices' system is unstable (backward error {err:.3g})")

    def j(a, b):
        if (a, b) not in pattern:
            return None
        parts = (["1.0"] if a == b else []) + ([f"K[{a * ndev + b}] * di[{b}]"] if (a, b) in kpat else [])
        return " + ".join(parts)

    lines = ["// The devices' Newton system (I + K D) z = g: g[a] = x - x_lin at device a's control on entry, the",
             "// update of the controls (device order) on return. K is the coupling (device a's control per ampere",
             f"// of device b), i the devices' currents, di their slopes. Torn at device {t}: the others follow",
             f"// block by block as a + b z{t}; each block's a and b go side by side in the two lanes of v.",
             "inline void deviceUpdate(const double* K, const double* i, const double* di, double* g) {"]
    # Each row's right-hand side and coefficients are formed where the row is solved, which keeps few
    # values live at a time.
    def row(a):
        terms = "".join(f" + K[{a * ndev + b}] * i[{b}]" for b in range(ndev) if (a, b) in kpat)
        lines.append(f"    const double g{a} = g[{a}]{terms};")
        for b in range(ndev):
            if (a, b) in pattern:
                lines.append(f"    const double j{a}_{b} = {j(a, b)};")

    done = []
    for bl in blocks:
        for r in bl:
            row(r)
        for r in bl:
            terms = "".join(f" - j{r}_{c} * v{c}" for c in done if (r, c) in pattern)
            right = ("-j%d_%d" % (r, t)) if (r, t) in pattern else "0.0"
            lines.append(f"    const Lanes r{r} = Lanes{{g{r}, {right}}}{terms};")
        if len(bl) == 1:
            r = bl[0]
            lines.append(f"    const Lanes v{r} = r{r} * (1.0 / j{r}_{r});")
        else:
            p, q = bl
            jpq = f"j{p}_{q}" if (p, q) in pattern else "0.0"
            jqp = f"j{q}_{p}" if (q, p) in pattern else "0.0"
            lines.append(f"    const double inv{p}_{q} = 1.0 / (j{p}_{p} * j{q}_{q} - {jpq} * {jqp});")
            lines.append(f"    const Lanes v{p} = (j{q}_{q} * r{p} - {jpq} * r{q}) * inv{p}_{q};")
            lines.append(f"    const Lanes v{q} = (j{p}_{p} * r{q} - {jqp} * r{p}) * inv{p}_{q};")
        done.extend(bl)
    row(t)
    # The torn row: its numerator g - sum j a and denominator j + sum j b, side by side.
    terms = "".join(f" + Lanes{{-j{t}_{c}, j{t}_{c}}} * v{c}" for c in done if (t, c) in pattern)
    lines.append(f"    const Lanes torn = Lanes{{g{t}, j{t}_{t}}}{terms};")
    lines.append(f"    const double z{t} = torn[0] / torn[1];")
    for a in range(ndev):
        lines.append(f"    g[{a}] = {'z%d' % t if a == t else 'v%d[0] + v%d[1] * z%d' % (a, a, t)};")
    lines.append("}")
    lines.append("")

    lines.append("// x = base - R c for every unknown except the devices' controls, with R the responses (device-major,")
    lines.append("// 64 per device) and c the devices' currents. Neighbouring unknowns go two at a time, or four at a time")
    lines.append("// where the build has four lanes and none of them is a control; a response that only some of them")
    lines.append("// have is 0 for the others, which leaves them as they are.")
    lines.append("inline void applyResponses(const double* R, const double* base, const double* c,")
    lines.append("                           double* __restrict x) {")
    pair_reads = [set(responses[m]) | {v ^ 1 for v in responses[m] if v not in controls and v ^ 1 not in controls}
                  for m in range(ndev)]

    def pairs(q, body, used):
        # The quad q as two pairs, or as single unknowns beside a control.
        for j in (q, q + 2):
            pair = [v for v in (j, j + 1) if v not in controls]
            if len(pair) == 2:
                ms = [m for m in range(ndev) if j in pair_reads[m]]
                used.update(f"c{m}" for m in ms)
                terms = "".join(f" - loadLanes(R + {m * NUM_VARS + j}) * c{m}" for m in ms)
                body.append(f"    storeLanes(x + {j}, loadLanes(base + {j}){terms});")
                continue
            for v in pair:
                ms = [m for m in range(ndev) if v in responses[m]]
                used.update(f"c{m}" for m in ms)
                terms = "".join(f" - R[{m * NUM_VARS + v}] * c{m}[0]" for m in ms)
                body.append(f"    x[{v}] = base[{v}]{terms};")

    def declared(used):
        return ([f"    const Lanes c{m} = Lanes{{c[{m}], c[{m}]}};" for m in range(ndev) if f"c{m}" in used] +
                [f"    const __m256d q{m} = _mm256_set1_pd(c[{m}]);" for m in range(ndev) if f"q{m}" in used])

    wide, wide_used = [], set()
    for q in range(0, NUM_VARS, 4):
        if set(quad_of(q)) & set(controls):
            pairs(q, wide, wide_used)
            continue
        ms = [m for m in range(ndev) if q in reads[m]]
        wide_used.update(f"q{m}" for m in ms)
        terms = "".join(f" - _mm256_loadu_pd(R + {m * NUM_VARS + q}) * q{m}" for m in ms)
        wide.append(f"    _mm256_storeu_pd(x + {q}, _mm256_loadu_pd(base + {q}){terms});")
    narrow, narrow_used = [], set()
    for q in range(0, NUM_VARS, 4):
        pairs(q, narrow, narrow_used)
    lines.append("#if defined(__AVX2__)")
    lines.extend(declared(wide_used) + wide)
    lines.append("#else")
    lines.extend(declared(narrow_used) + narrow)
    lines.append("#endif")
    lines.append("}")
    nterms = sum(len(r) for r in responses)
    lines.append(f"// {len(kpat)} couplings, {nterms} responses.")
    lines.append("")
    return lines


def emit_device_responses(lf, responses):
    """Each device's column of the loop block's inverse times N, solved over its structural entries only:
    a device's current enters one or two rows, so most of the loop solve's operations meet zeros."""
    model = lf.model
    ndev = len(model.dev)
    controls = [d[1] for d in model.dev]
    kpat, _ = solver_reads(model, responses)
    lines = ["// R and K for the loop factors fl: each device's column of A⁻¹N (device-major, 64 per device) on its",
             "// structural entries, and the coupling K (device a's control per ampere of device b) on the entries",
             "// deviceUpdate reads. The loop solve for each device's incidence, with its zeros left out. The other",
             "// entries that applyResponses loads along with them are never written: they keep their initial 0.",
             "inline void deviceResponses(const double* fl, double* __restrict R, double* __restrict K) {",
             "    (void)fl;"]

    for m in range(ndev):
        nlocal = [0]

        def local(text, parts, number):
            if all(p[0] == CONST for p in parts):
                return (CONST, number())
            nlocal[0] += 1
            name = f"m{m}_{nlocal[0] - 1}"
            lines.append(f"    const double {name} = {text};")
            return (STEP, name)

        F = {}
        for (r, mm), sign in sorted(lf.N.items()):
            if mm == m:
                F[r] = (CONST, F.get(r, (CONST, 0.0))[1] + float(sign))
        for r2, r, mul in lf.loop_forward:
            src = F.get(r)
            if src is None or not nonzero(src) or not nonzero(mul):
                continue
            t = F.get(r2)
            if t is None:
                F[r2] = local(f"-({ref(mul)} * {ref(src)})", [mul, src], lambda: -(mul[1] * src[1]))
            else:
                F[r2] = local(f"{ref(t)} - {ref(mul)} * {ref(src)}", [t, mul, src],
                              lambda: t[1] - mul[1] * src[1])
        d = {}
        for c, r, urow, inv in lf.loop_back:
            terms = [(d[cc], v) for cc, v in urow if cc in d and nonzero(v) and nonzero(d[cc])]
            base = F.get(r)
            if (base is None or not nonzero(base)) and not terms:
                continue
            products = [f"{ref(v)} * {ref(dv)}" for dv, v in terms]
            head = ref(base) if base is not None else f"-({products.pop(0)})"
            text = f"({head}{''.join(f' - {p}' for p in products)}) * {ref(inv)}"
            parts = ([base] if base is not None else []) + [p for dv, v in terms for p in (dv, v)] + [inv]

            def number(base=base, terms=terms, inv=inv):
                acc = base[1] if base is not None else 0.0
                for dv, v in terms:
                    acc -= v[1] * dv[1]
                return acc * inv[1]
            d[c] = local(text, parts, number)
        if not set(d) <= responses[m]:
            raise SystemExit(f"device {m}'s responses reach beyond their pattern")
        for v in sorted(responses[m]):
            lines.append(f"    R[{m * NUM_VARS + v}] = {ref(d.get(v, (CONST, 0.0)))};")
        for a in range(ndev):
            if (a, m) in kpat:
                lines.append(f"    K[{a * ndev + m}] = {ref(d.get(controls[a], (CONST, 0.0)))};")
    lines.append("}")
    lines.append("")
    return lines


def generate(fit_mode):
    net = Netlist(NETLIST.read_text())
    model = Model(net, fit_mode)
    prod = Model(net, False) if fit_mode else model
    num = Numeric(prod, [])
    x0, h0 = quiescent(prod, num)
    states = []
    mats = transient_samples(prod, num, x0, h0, states)
    pattern = sorted(model.J)
    iter_entries = [rc for rc, e in model.J.items() if kind_of(e) == ITER]
    order, full = choose_pivots(pattern, mats, iter_entries)
    lf = LinearForm(model)
    lmats = LinearForm(prod).sample_matrices(num)
    order_up, _ = choose_pivots(lf.A, lmats, [], rows=lf.up_rows, cols=lf.up_vars)
    order_loop, _ = choose_pivots(lf.A, lmats, [], rows=lf.loop_rows, cols=lf.loop_vars)

    out = []
    w = out.append
    tool = "tools/circuit/generate_circuit.py"
    w(f"// Generated by {tool} from tools/circuit/{NETLIST.name}; do not edit.")
    w("// The compressor circuit's equations as straight-line code: residual, Jacobian, fixed-order")
    w("// elimination, history update, output-stage constants and the quiescent operating point.")
    w("// Included by CircuitState.cpp only, once per build of the solver: VALDORA_SOLVER_BUILD names the")
    w("// build's own namespace, so that the builds for different instruction sets never share an inline function.")
    w("")
    w("// Unknowns x[i] (state word 14 + i):")
    for i, n in enumerate(model.names):
        w(f"//   {i:2d} {n}")
    w("// Histories h[k] (state word 78 + k): " + ", ".join(model.hist_names) + ", then the output stage.")
    w("")
    w("namespace valdora::circuit {")
    w("inline namespace VALDORA_SOLVER_BUILD {")
    w("")
    if fit_mode:
        w(f"extern double fitParams[{len(net.params)}];")
        w("constexpr bool kFitBuild = true;")
    else:
        w("constexpr bool kFitBuild = false;")
    w(f"constexpr int kCoefficients = {len(model.coef_defs)};")
    w(f"constexpr int kNonlinear = {len(model.nl_defs)};")
    w("")

    # Output stage constants.
    w("// Output stage (per channel).")
    for name, tok in net.out.items():
        if fit_mode and tok.startswith("$"):
            idx = list(net.params).index(tok[1:])
            w(f"inline double out{name}() {{ return fitParams[{idx}]; }}")
        else:
            val = net.params[tok[1:]] if tok.startswith("$") else parse_number(tok)
            w(f"inline double out{name}() {{ return {fmt(val)}; }}")
    w("")

    # Quiescent point.
    # Fit builds settle at run time (CircuitState::settleOperatingPoint) but keep the declarations.
    if x0 is not None:
        w("// The quiescent operating point at the default component words, all inputs at 0.")
        w("constexpr double kQuiescentVariables[64] = {")
        for i in range(0, NUM_VARS, 4):
            w("    " + " ".join(fmt(v) + "," for v in x0[i:i + 4]))
        w("};")
        w(f"constexpr double kQuiescentHistory[{len(h0)}] = {{")
        for i in range(0, len(h0), 4):
            w("    " + " ".join(fmt(v) + "," for v in h0[i:i + 4]))
        w("};")
        # Output stage at rest: Co1 holds the input node's offset, the rest is 0.
        bl, br = x0[model.index["inL"]], x0[model.index["inR"]]
        w(f"constexpr double kQuiescentOutputHistory[8] = {{{fmt(bl)}, 0.0, 0.0, 0.0, {fmt(br)}, 0.0, 0.0, 0.0}};")
        w("")
    w(f"constexpr int kInputLeft = {model.index['inL']};")
    w(f"constexpr int kInputRight = {model.index['inR']};")
    w("")

    # prepare: coefficients from words, tw and parameters.
    w("// Coefficients that depend only on the component words and the step (tw = 2/h).")
    w("inline void prepare(const double* st, double tw, double* k) {")
    w("    (void)st;")
    for sym, d in model.coef_defs:
        w(f"    {sym} = {ccode(d)};")
    w("}")
    w("")

    # nonlinear values, then the residual from them
    # The gain cells' values on their own, for a solver that forms the diodes' values together with
    # their currents.
    cells = [(j, idx) for j, (kind, idx) in enumerate(model.nl_defs) if kind == "Vca"]
    if len(cells) != 1:
        raise SystemExit("the solver expects exactly one gain cell in the nonlinear values")
    cell_value, cell_control = cells[0]
    w("// The gain cell's nonlinear value is nl[kCellValue], the exponential of cellExponent(x); a solver that")
    w("// evaluates exponentials several at a time may form it beside the diodes' with gainCellExp's result.")
    w(f"constexpr int kCellValue = {cell_value};")
    w(f"inline double cellExponent(const double* x) {{ return {fmt(-VCA_K)} * x[{cell_control}]; }}")
    w("")
    w("// The gain cells' nonlinear values at x.")
    w("inline void cellValues(const double* x, double* nl) {")
    w("    nl[kCellValue] = gainCellExp(cellExponent(x));")
    w("}")
    w("")
    w("// The nonlinear values at x that the residual and the Jacobian use: they depend on x alone.")
    w("inline void nonlinear(const double* x, double* nl) {")
    # The diodes' values come four per diode (exponential, its derivative, junction capacitance, its
    # derivative) from one call over the six consecutive diode voltages.
    first = NUM_VARS - NUM_DIODES
    expected = [(kind, first + i) for i in range(NUM_DIODES) for kind in ("Dexp", "DexpD", "Cj", "CjD")]
    if model.nl_defs[:4 * NUM_DIODES] != expected:
        raise SystemExit("diode values are not laid out as diodeValues expects")
    w(f"    diodeValues(x + {first}, nl);")
    w("    cellValues(x, nl);")
    w("}")
    w("")
    w("// F(x) for the sample's inputs, from the nonlinear values at x.")
    w("inline void residual(const double* x, const double* h, const double* in, const double* k, const double* nl,")
    w("                     double* F) {")
    out.extend(emit_assignments(model.F, [f"F[{i}]" for i in range(NUM_VARS)], "r"))
    w("}")
    w("")

    out.extend(emit_solver(model, order, full))
    out.extend(emit_linear(lf, order_up, order_loop))
    prod_lf = lf if prod is model else LinearForm(prod)
    responses = response_pattern(lf)
    out.extend(emit_devices_solver(lf, responses, device_samples(prod_lf, num, states)))
    out.extend(emit_device_responses(lf, responses))

    # history update
    w("// Trapezoidal rule: each history becomes twice the new value minus the old history.")
    w("inline void advanceHistory(const double* x, double* h) {")
    k = 0
    for e in model.floating:
        w(f"    h[{k}] = 2.0 * x[{model.index['v(' + e['name'] + ')']}] - h[{k}];")
        k += 1
    for e in model.grounded:
        w(f"    h[{k}] = 2.0 * x[{model.index[e['a']]}] - h[{k}];")
        k += 1
    for e in model.diodes:
        w(f"    h[{k}] = 2.0 * x[{model.index['v(' + e['name'] + ')']}] - h[{k}];")
        k += 1
    w("}")
    w("")
    w("} // namespace VALDORA_SOLVER_BUILD")
    w("} // namespace valdora::circuit")
    w("")
    return "\n".join(out), net


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="fail when the committed output is stale")
    ap.add_argument("--fit", metavar="FILE", help="write the run-time-parameter variant to FILE")
    args = ap.parse_args()
    if args.fit:
        text, _ = generate(True)
        Path(args.fit).write_text(text)
        return 0
    text, _ = generate(False)
    if args.check:
        current = OUTPUT.read_text() if OUTPUT.exists() else ""
        if current != text:
            print(f"{OUTPUT} is stale: run {Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
