// Matching differential: random trees (up to 300 nodes; types, classes, ids and attributes from small
// alphabets) meet random selectors of the supported subset (descendant, child, "+", "~", the structural
// pseudo-classes and nth forms, :root, :not() of one simple selector, attribute presence and equality).
// Every selector must match the same nodes in the engine and in css-select over a domhandler tree in xml
// mode. Each tree hangs under one extra element so that every compared node has a parent in both; the
// extra element itself is not compared.
import { selectAll } from 'css-select';
import { Document, Element } from 'domhandler';
import { Tally, dumpTool, random, runDump } from './common.mjs';

const tool = dumpTool();
const rand = random(20261213);
const pick = (list) => list[Math.floor(rand() * list.length)];
const int = (n) => Math.floor(rand() * n);

const types = ['A', 'B', 'C'];
const classNames = ['x', 'y', 'z'];
const ids = ['i', 'j'];
const attrs = ['p', 'q'];
const values = ['1', '2'];

function tree(size) {
  const nodes = [{ parent: -1, type: 'R', classes: [], id: '', attrs: [] }];
  while (nodes.length < size) {
    const classes = [];
    for (let k = int(3); k > 0; k--) classes.push(pick(classNames));
    const node = { parent: int(nodes.length), type: pick(types), classes: [...new Set(classes)], id: int(4) === 0 ? pick(ids) : '', attrs: [] };
    if (int(3) === 0) node.attrs.push([pick(attrs), pick(values)]);
    nodes.push(node);
  }
  return nodes;
}

function dom(nodes) {
  const elements = nodes.map((n) => {
    const attribs = {};
    if (n.classes.length) attribs.class = n.classes.join(' ');
    if (n.id) attribs.id = n.id;
    for (const [name, value] of n.attrs) attribs[name] = value;
    const e = new Element(n.type, attribs, []);
    e.qzIndex = nodes.indexOf(n);
    return e;
  });
  const document = new Document([]);
  nodes.forEach((n, i) => {
    const parent = n.parent < 0 ? document : elements[n.parent];
    const e = elements[i];
    const prev = parent.children[parent.children.length - 1] || null;
    e.parent = parent;
    e.prev = prev;
    if (prev) prev.next = e;
    parent.children.push(e);
  });
  return document;
}

const nth = () => {
  const a = int(5) - 2;
  const b = int(6) - 1;
  return `${a}n${b < 0 ? '' : '+'}${b}`;
};

function simple() {
  switch (int(12)) {
    case 0: return `.${pick(classNames)}`;
    case 1: return `#${pick(ids)}`;
    case 2: return `[${pick(attrs)}]`;
    case 3: return `[${pick(attrs)}="${pick(values)}"]`;
    case 4: return `:${pick(['first-child', 'last-child', 'only-child', 'empty'])}`;
    case 5: return `:nth-child(${nth()})`;
    case 6: return `:nth-last-child(${nth()})`;
    case 7: return `:not(${pick([`.${pick(classNames)}`, `#${pick(ids)}`, pick(types), ':first-child', ':last-child', ':empty'])})`;
    case 8: return ':root';
    default: return `.${pick(classNames)}`;
  }
}

function selector() {
  const count = 1 + int(4);
  let text = '';
  for (let i = 0; i < count; i++) {
    if (i > 0) text += pick([' ', ' > ', ' + ', ' ~ ']);
    // Every compound names a type or a class, so the extra top element never matches one: css-select sees
    // it as the only child of its document, where the engine sees a key without parent.
    const typed = pick(['', '*', ...types]);
    text += typed === '' || typed === '*' ? `${typed}.${pick(classNames)}` : typed;
    for (let k = int(3); k > 0; k--) text += simple();
  }
  return text;
}

const tally = new Tally('matching');
for (let round = 0; round < 40; round++) {
  const nodes = tree(2 + int(299));
  const document = dom(nodes);
  const selectors = Array.from({ length: 50 }, selector);
  let input = `T ${nodes.length}\n`;
  for (const n of nodes)
    input += `${n.parent} ${n.type} ${n.classes.join(',') || '-'} ${n.id || '-'} ${n.attrs.map(([k, v]) => `${k}=${v}`).join(';') || '-'}\n`;
  for (const s of selectors) input += `S ${s}\n`;
  const results = runDump(tool, ['match'], input);
  selectors.forEach((text, i) => {
    const got = results[i];
    const expected = selectAll(text, document, { xmlMode: true }).map((e) => e.qzIndex).filter((k) => k > 0).sort((a, b) => a - b);
    const engine = got.ok === 1 ? got.m.filter((k) => k > 0) : null;
    tally.check(engine !== null && JSON.stringify(engine) === JSON.stringify(expected),
                () => `${text}: engine ${JSON.stringify(engine)} css-select ${JSON.stringify(expected)}`);
  });
}
process.exit(tally.finish() ? 0 : 1);
