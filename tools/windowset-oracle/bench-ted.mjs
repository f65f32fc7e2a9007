// The peer of the matching benchmark: edit-distance's ted on the two comparison trees of the JSON file
// given ({"a": tree, "b": tree}), with the matching's costs. Prints {"seconds": <best of the rounds>,
// "distance": <ted's distance>}.
import ed from 'edit-distance';
import { readFileSync } from 'node:fs';

const INF = 1e30;
const pair = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const rounds = Number(process.argv[3] ?? 5);
const insertOrRemove = (n) => (n.kind <= 2 ? INF : n.cost);
const rename = (a, b) => {
  if (a.kind !== b.kind) return INF;
  switch (a.kind) {
    case 3: return Math.abs(a.position - b.position);
    case 5:
      if (a.identity !== b.identity) return INF;
      if (a.split !== 0 && b.split !== 0 && a.split !== b.split) return Math.max(a.weight, b.weight);
      return 0;
    case 6: return a.identity === b.identity ? 0 : INF;
    default: return 0;
  }
};
const children = (n) => n.children;
let best = Infinity;
let distance = 0;
for (let r = 0; r < rounds; r++) {
  const start = process.hrtime.bigint();
  distance = ed.ted(pair.a, pair.b, children, insertOrRemove, insertOrRemove, rename).distance;
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ seconds: best, distance }));
