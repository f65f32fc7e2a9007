// The peer of the style engine's rule collection: css-select's selectAll of every selector over a
// domhandler tree in xml mode. Reads the tree and selectors in cssdump's match format from the file given
// and prints {"seconds": <best time of one pass over all selectors>, "matches": <nodes matched>}.
import { selectAll } from 'css-select';
import { Document, Element } from 'domhandler';
import { readFileSync } from 'node:fs';

const lines = readFileSync(process.argv[2], 'utf8').split('\n');
const elements = [];
const document = new Document([]);
const selectors = [];
for (let i = 0; i < lines.length; i++) {
  const line = lines[i];
  if (line.startsWith('T ')) {
    const count = Number(line.slice(2));
    for (let k = 0; k < count; k++) {
      const [parentText, type, classes, id] = lines[++i].split(' ');
      const attribs = {};
      if (classes !== '-') attribs.class = classes.split(',').join(' ');
      if (id !== '-') attribs.id = id;
      const e = new Element(type, attribs, []);
      const parent = Number(parentText) < 0 ? document : elements[Number(parentText)];
      const prev = parent.children[parent.children.length - 1] || null;
      e.parent = parent;
      e.prev = prev;
      if (prev) prev.next = e;
      parent.children.push(e);
      elements.push(e);
    }
  } else if (line.startsWith('S ')) {
    selectors.push(line.slice(2));
  }
}
let best = Infinity;
let matches = 0;
for (let round = 0; round < 5; round++) {
  const start = process.hrtime.bigint();
  matches = 0;
  for (const s of selectors) matches += selectAll(s, document, { xmlMode: true }).length;
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ seconds: best, matches }));
