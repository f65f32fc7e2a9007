#!/usr/bin/python3
"""Random well-formed blueprints and what xml.etree reads from them: the design size and the
role-carrying groups in document order. Written as one case per block for the scanner tests.

Line format (strings hex-encoded so that any character survives):
  case <svg-hex>
  size <width> <height>
  el <id-hex> <role-hex> <options-hex> <param-hex> <x> <y> <w> <h>
  end
"""
import random
import re
import sys
import xml.etree.ElementTree as ET

NUMBER = re.compile(r'^[ \t\n\r\f\v]*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)')
rng = random.Random(1729)


def leading_number(text):
    """The C reader's strtod on the first 63 characters; 0 when no finite number starts there."""
    m = NUMBER.match(text[:63])
    if not m:
        return 0.0
    v = float(m.group(1))
    return v if v not in (float('inf'), float('-inf')) else 0.0


def word(n=6):
    return ''.join(rng.choice('abcdefghijklmnopqrstuvwxyz0123456789-') for _ in range(rng.randint(1, n)))


def number_text():
    return rng.choice([
        str(rng.randint(0, 2000)),
        '%.3f' % rng.uniform(-50, 900),
        '%de%d' % (rng.randint(1, 9), rng.randint(0, 2)),
        '%dpx' % rng.randint(0, 500),
        ' %d' % rng.randint(0, 99),
        'abc',
        '.5',
        '+%d' % rng.randint(0, 99),
    ])


def attribute(name, value, first_of_group=False):
    quote = rng.choice('"\'')
    eq = rng.choice(['=', ' =', '= ', ' = ', '\t=\t'])
    # The format does not take a line break right after "<g" (checked by the hand-made cases).
    sep = rng.choice([' ', '\t', '  '] if first_of_group else [' ', ' ', '\t', '\n', '  '])
    return '%s%s%s%s%s%s' % (sep, name, eq, quote, value, quote)


def group_tag(counter):
    attrs = []
    if rng.random() < 0.85:
        attrs.append(('id', word()))
    if rng.random() < 0.75:
        attrs.append(('data-role', rng.choice(['knob', 'toggle', 'selector', 'meter', word()])))
    for key in ('data-x', 'data-y', 'data-w', 'data-h'):
        if rng.random() < 0.85:
            attrs.append((key, number_text()))
    if rng.random() < 0.4:
        attrs.append(('data-options', '|'.join(word(4) for _ in range(rng.randint(0, 4)))))
    if rng.random() < 0.4:
        attrs.append(('data-param', word()))
    if rng.random() < 0.3:
        attrs.append(('class', word()))
    rng.shuffle(attrs)
    text = ''.join(attribute(k, v, i == 0) for i, (k, v) in enumerate(attrs))
    return '<g' + (text if text else rng.choice(['', ' '])) + '>'


def content(depth, counter):
    parts = []
    for _ in range(rng.randint(0, 4)):
        kind = rng.random()
        if kind < 0.45 and depth < 4:
            parts.append(group_tag(counter) + content(depth + 1, counter) + '</g>')
        elif kind < 0.6:
            parts.append('<linearGradient id="%s"><stop offset="0"/></linearGradient>' % word())
        elif kind < 0.8:
            parts.append('<rect%s%s/>' % (attribute('x', rng.randint(0, 9)), attribute('width', rng.randint(1, 9))))
        else:
            parts.append('<path d="M0 0L1 1"/>')
        parts.append(rng.choice(['', '\n', '  ']))
    return ''.join(parts)


def svg_text():
    size = rng.random()
    attrs = [('xmlns', 'http://www.w3.org/2000/svg')]
    if size < 0.5:
        attrs += [('width', str(rng.randint(1, 3000))), ('height', '%.2f' % rng.uniform(1, 3000))]
    elif size < 0.8:
        attrs += [('height', '100%'), ('viewBox', '0 0 %d %d' % (rng.randint(1, 2000), rng.randint(1, 2000)))]
    else:
        attrs += [('width', '0'), ('height', '5'), ('viewBox', '0\t0  %.1f %d' % (rng.uniform(1, 900), rng.randint(1, 900)))]
    head = '<svg' + ''.join(attribute(k, v) for k, v in attrs) + '>'
    return '<?xml version="1.0"?>\n' + head + content(0, [0]) + '</svg>\n'


def expected(text):
    root = ET.fromstring(text)
    w = leading_number(root.get('width', ''))
    h = leading_number(root.get('height', ''))
    if not (w > 0 and h > 0):
        box = root.get('viewBox', '').split()
        w, h = float(box[2]), float(box[3])
    elements = []
    for g in root.iter('{http://www.w3.org/2000/svg}g'):
        gid, role = g.get('id', ''), g.get('data-role', '')
        if not gid or not role:
            continue
        elements.append((gid, role, g.get('data-options', ''), g.get('data-param', ''),
                         leading_number(g.get('data-x', '')), leading_number(g.get('data-y', '')),
                         leading_number(g.get('data-w', '')), leading_number(g.get('data-h', ''))))
    return w, h, elements


def hexed(s):
    return s.encode('utf-8').hex() or '-'


def main():
    lines = []
    for _ in range(300):
        text = svg_text()
        w, h, elements = expected(text)
        lines.append('case ' + hexed(text))
        lines.append('size %r %r' % (w, h))
        for e in elements:
            lines.append('el %s %s %s %s %r %r %r %r' % (hexed(e[0]), hexed(e[1]), hexed(e[2]), hexed(e[3]), *e[4:]))
        lines.append('end')
    with open(sys.argv[1], 'w') as out:
        out.write('\n'.join(lines) + '\n')


main()
