// The window-set matching's distances against edit-distance's ted (Zhang-Shasha) on random layout-tree
// pairs, with the same insert, remove and rename costs. Usage: node ted.mjs <windowsetdump> [seed count]
import { tedDistance } from './costs.mjs';
import { execFileSync } from 'node:child_process';

const [dump, seed = '20261215', count = '500'] = process.argv.slice(2);
const lines = execFileSync(dump, ['pairs', seed, count, '59'], { maxBuffer: 1 << 30 })
  .toString().split('\n').filter((l) => l.length > 0);

let failures = 0;
lines.forEach((line, i) => {
  const pair = JSON.parse(line);
  const expected = tedDistance(pair.a, pair.b);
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
