// The window-set matching's distances against edit-distance's ted (Zhang-Shasha) on random layout-tree
// pairs, with the same insert, remove and rename costs. Usage: node ted.mjs <windowsetdump> [seed count]
import ed from 'edit-distance';
import { execFileSync } from 'node:child_process';

const INF = 1e30;
const [dump, seed = '20261215', count = '500'] = process.argv.slice(2);
const lines = execFileSync(dump, ['pairs', seed, count, '59'], { maxBuffer: 1 << 30 })
  .toString().split('\n').filter((l) => l.length > 0);

// Roots, dock containers and central areas are never inserted or deleted.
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

let failures = 0;
lines.forEach((line, i) => {
  const pair = JSON.parse(line);
  const expected = ed.ted(pair.a, pair.b, children, insertOrRemove, insertOrRemove, rename).distance;
  const scale = Math.max(1, Math.abs(expected));
  if (Math.abs(expected - pair.distance) > 1e-9 * scale) {
    failures++;
    if (failures <= 5) console.error(`pair ${i}: ted ${expected}, ours ${pair.distance}`);
  }
});
if (lines.length !== Number(count)) {
  console.error(`expected ${count} pairs, got ${lines.length}`);
  process.exit(1);
}
console.log(`${lines.length} pairs, ${failures} distances differ`);
process.exit(failures === 0 ? 0 : 1);
