#!/usr/bin/python3
"""Writes arithmetic expression texts and what Python makes of them.

Each text is parsed by Python's ast module after '^' becomes '**' and every number token becomes a
placeholder name, and is accepted only when the tree uses nothing but the toolkit's grammar: binary
+ - * / **, unary + -, the names pi and e, and calls of the known functions with their argument counts.
Values follow C's IEEE arithmetic (infinities and NaN where Python would raise).

Output lines: <text as hex bytes> <1 accepted | 0 rejected> <value as float.hex, 'inf', '-inf' or 'nan'>
"""
import ast
import math
import random
import re
import sys

INF = float("inf")
NAN = float("nan")
ONE_ARG = ["sqrt", "abs", "sin", "cos", "tan", "asin", "acos", "atan", "exp", "log", "log10", "floor", "ceil",
           "round"]
TWO_ARGS = ["min", "max", "pow"]
CONSTANTS = {"pi": math.pi, "e": math.e}

# The toolkit's lexer: a number is digits with an optional fraction or a fraction alone, then an exponent
# only when digits follow it; names are letters, digits and underscores after a letter or underscore.
NUMBER = re.compile(r"(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
ALLOWED = set("0123456789.eE+-*/^(), \tabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")


def c_div(a, b):
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a):
        return NAN
    return math.copysign(INF, a) * math.copysign(1.0, b)


def odd_integer(y):
    return math.isfinite(y) and y == math.floor(y) and math.fmod(y, 2.0) != 0


def c_pow(x, y):
    try:
        return math.pow(x, y)
    except OverflowError:
        return -INF if x < 0 and odd_integer(y) else INF
    except ValueError:
        if x == 0:
            return math.copysign(INF, x) if odd_integer(y) else INF
        return NAN


def c_call1(f, x):
    try:
        return f(x)
    except OverflowError:
        return INF
    except ValueError:
        if f in (math.log, math.log10) and x == 0:
            return -INF
        return NAN


# Like C, a zero result keeps the argument's sign: ceil(-0.5) is -0.
def c_floor(x):
    if not math.isfinite(x):
        return x
    r = float(math.floor(x))
    return math.copysign(r, x) if r == 0 else r


def c_ceil(x):
    if not math.isfinite(x):
        return x
    r = float(math.ceil(x))
    return math.copysign(r, x) if r == 0 else r


def c_round(x):
    if not math.isfinite(x):
        return x
    t = float(math.trunc(x))
    if abs(x - t) >= 0.5:
        t += math.copysign(1.0, x)
    return math.copysign(t, x) if t == 0 else t


def c_min(a, b):
    if math.isnan(a) or math.isnan(b):
        return NAN
    return b if b < a else a


def c_max(a, b):
    if math.isnan(a) or math.isnan(b):
        return NAN
    return b if b > a else a


FUNCTIONS = {
    "sqrt": lambda x: c_call1(math.sqrt, x), "abs": abs, "sin": lambda x: c_call1(math.sin, x),
    "cos": lambda x: c_call1(math.cos, x), "tan": lambda x: c_call1(math.tan, x),
    "asin": lambda x: c_call1(math.asin, x), "acos": lambda x: c_call1(math.acos, x),
    "atan": lambda x: c_call1(math.atan, x), "exp": lambda x: c_call1(math.exp, x),
    "log": lambda x: c_call1(math.log, x), "log10": lambda x: c_call1(math.log10, x), "floor": c_floor,
    "ceil": c_ceil, "round": c_round, "min": c_min, "max": c_max, "pow": c_pow,
}


class Rejected(Exception):
    pass


def evaluate(node, numbers):
    if isinstance(node, ast.Expression):
        return evaluate(node.body, numbers)
    if isinstance(node, ast.BinOp):
        a = evaluate(node.left, numbers)
        b = evaluate(node.right, numbers)
        op = type(node.op)
        if op is ast.Add:
            return a + b
        if op is ast.Sub:
            return a - b
        if op is ast.Mult:
            return a * b
        if op is ast.Div:
            return c_div(a, b)
        if op is ast.Pow:
            return c_pow(a, b)
        raise Rejected()
    if isinstance(node, ast.UnaryOp):
        v = evaluate(node.operand, numbers)
        if isinstance(node.op, ast.USub):
            return -v
        if isinstance(node.op, ast.UAdd):
            return v
        raise Rejected()
    if isinstance(node, ast.Name):
        if node.id in numbers:
            return numbers[node.id]
        if node.id in CONSTANTS:
            return CONSTANTS[node.id]
        raise Rejected()
    if isinstance(node, ast.Call):
        if not isinstance(node.func, ast.Name) or node.keywords:
            raise Rejected()
        name = node.func.id
        arity = 1 if name in ONE_ARG else 2 if name in TWO_ARGS else 0
        if arity == 0 or len(node.args) != arity or any(isinstance(a, ast.Starred) for a in node.args):
            raise Rejected()
        return FUNCTIONS[name](*[evaluate(a, numbers) for a in node.args])
    raise Rejected()


def oracle(text):
    """(accepted, value) for one text."""
    if any(c not in ALLOWED for c in text) or "**" in text or "//" in text:
        return False, None
    # Python takes a trailing comma in a call; the toolkit does not.
    if re.search(r",[ \t]*\)", text):
        return False, None
    # Replace number tokens by placeholder names the way the toolkit's lexer finds them.
    parts = []
    numbers = {}
    i = 0
    while i < len(text):
        c = text[i]
        if c.isdigit() or (c == "." and i + 1 < len(text) and text[i + 1].isdigit()):
            m = NUMBER.match(text, i)
            name = f"_n{len(numbers)}_"
            numbers[name] = float(m.group(0))
            parts.append(f" {name} ")
            i = m.end()
        elif c.isalpha() or c == "_":
            m = NAME.match(text, i)
            if m.group(0).startswith("_n"):
                return False, None
            parts.append(m.group(0))
            i = m.end()
        elif c == "^":
            parts.append("**")
            i += 1
        else:
            parts.append(c)
            i += 1
    source = "".join(parts).strip()
    try:
        tree = ast.parse(source, mode="eval")
    except SyntaxError:
        return False, None
    try:
        return True, evaluate(tree, numbers)
    except Rejected:
        return False, None


def random_number(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return str(rng.randrange(0, 10))
    if kind == 1:
        return str(rng.randrange(1, 100000))
    if kind == 2:
        return f"{rng.uniform(0, 100):.{rng.randrange(1, 6)}f}"
    if kind == 3:
        return f"{rng.randrange(1, 10)}e{rng.choice(['', '+', '-'])}{rng.randrange(0, 20)}"
    if kind == 4:
        return "." + str(rng.randrange(0, 1000))
    return rng.choice(["0", "1", "2", "0.5", "1e308", "1e-320", "1e999", "3.0"])


def random_expression(rng, depth):
    if depth <= 0 or rng.random() < 0.25:
        return random_number(rng) if rng.random() < 0.85 else rng.choice(["pi", "e"])
    kind = rng.randrange(7)
    if kind <= 2:
        op = rng.choice(["+", "-", "*", "/", "^", "+", "-", "*"])
        left = random_expression(rng, depth - 1)
        right = random_expression(rng, depth - 1)
        gap = rng.choice(["", " ", ""])
        return f"{left}{gap}{op}{gap}{right}"
    if kind == 3:
        return rng.choice(["-", "+", "-"]) + random_expression(rng, depth - 1)
    if kind == 4:
        return "(" + random_expression(rng, depth - 1) + ")"
    if kind == 5:
        return rng.choice(ONE_ARG) + "(" + random_expression(rng, depth - 1) + ")"
    name = rng.choice(TWO_ARGS)
    return f"{name}({random_expression(rng, depth - 1)},{random_expression(rng, depth - 1)})"


MUTATION_CHARS = "0123456789.e+-*/^(),  xpiE"


def mutate(rng, text):
    for _ in range(rng.randrange(1, 3)):
        i = rng.randrange(len(text) + 1)
        kind = rng.randrange(3)
        if kind == 0 and text:
            text = text[:i] + text[i + 1:]
        elif kind == 1:
            text = text[:i] + rng.choice(MUTATION_CHARS) + text[i:]
        elif text:
            j = rng.randrange(len(text))
            chars = list(text)
            chars[min(i, len(text) - 1)], chars[j] = chars[j], chars[min(i, len(text) - 1)]
            text = "".join(chars)
    return text


FIXED = ["-2^2", "2^-1", "2^3^2", "2^-3^2", "--2", "-+-2", "1-2-3", "8/4/2", "2*-3", "(1+2)*3", "1+2*3",
         "1/0", "-1/0", "0/0", "sqrt(-1)", "1e999", "-1e999", "log(0)", "round(2.5)", "round(-2.5)",
         "round(0.49999999999999994)", "min(1,2)", "max(1,2)", "pow(2,10)", "pow(-8,1/3)", "0^-1", "2e", "2.",
         ".5", "1..2", "", " ", "()", "1+", "+", "(1", "1)", "sqrt", "sqrt 2", "min(1)", "min(1,2,3)", "PI",
         "Sqrt(4)", "1 2", "2pi", "pi2", "e^1", "1e+", "1e-5", "2 ^ 0.5", "exp(1000)", "-exp(1000)",
         "10^400", "(-10)^401", "atan(1e300)", "floor(-0.5)", "ceil(-0.5)", "abs(-3)", "acos(2)", "tan(pi/4)"]


def main(path):
    rng = random.Random(81)
    texts = list(FIXED)
    while len(texts) < 2000:
        text = random_expression(rng, rng.randrange(1, 6))
        if rng.random() < 0.35:
            text = mutate(rng, text)
        texts.append(text)
    with open(path, "w") as out:
        for text in texts:
            accepted, value = oracle(text)
            if not accepted:
                out.write(f"{text.encode().hex() or '-'} 0 -\n")
                continue
            if math.isnan(value):
                shown = "nan"
            elif math.isinf(value):
                shown = "inf" if value > 0 else "-inf"
            else:
                shown = value.hex()
            out.write(f"{text.encode().hex() or '-'} 1 {shown}\n")


if __name__ == "__main__":
    main(sys.argv[1])
