// cubic-bezier() against bezier-easing: random curves (x in 0..1, y in -1..2) at 99 points each within
// 1e-4, and the four keyword curves within 1e-5.
import BezierEasing from 'bezier-easing';
import { execFileSync } from 'node:child_process';
import { Tally, dumpTool, random } from './common.mjs';

const tool = dumpTool();
const rand = random(20261214);

const keywords = [
  ['ease', [0.25, 0.1, 0.25, 1], 1e-5],
  ['ease-in', [0.42, 0, 1, 1], 1e-5],
  ['ease-out', [0, 0, 0.58, 1], 1e-5],
  ['ease-in-out', [0.42, 0, 0.58, 1], 1e-5],
];
const curves = keywords.map(([name, points, bound]) => ({ name, points, bound }));
for (let i = 0; i < 400; i++) {
  const points = [rand(), -1 + 3 * rand(), rand(), -1 + 3 * rand()];
  curves.push({ name: `random ${i}`, points, bound: 1e-4 });
}

const lines = [];
for (const c of curves) for (let k = 1; k <= 99; k++) lines.push(`${c.points.join(' ')} ${k / 100}`);
const ours = execFileSync(tool, ['bezier'], { input: lines.join('\n') + '\n', encoding: 'utf8', maxBuffer: 1 << 28 })
  .trim().split('\n').map(Number);

const tally = new Tally('cubic-bezier');
let at = 0;
const worst = new Map();
for (const c of curves) {
  const reference = BezierEasing(...c.points);
  for (let k = 1; k <= 99; k++, at++) {
    const t = k / 100;
    const want = reference(t);
    const diff = Math.abs(ours[at] - want);
    const kind = c.bound < 1e-4 ? 'keyword' : 'random';
    worst.set(kind, Math.max(worst.get(kind) ?? 0, diff));
    tally.check(diff <= c.bound, () => `${c.name} (${c.points.join(', ')}) at ${t}: ${ours[at]} vs ${want}`);
  }
}
tally.check(ours.length === at, () => `${ours.length} outputs for ${at} inputs`);
for (const [kind, diff] of worst) console.log(`largest difference, ${kind} curves: ${diff.toExponential(2)}`);
process.exit(tally.finish() ? 0 : 1);
