// Colour filter functions against culori's filters on random colours and amounts (within 1 per channel).
// Grayscale, invert and sepia take amounts up to 1, where the two definitions agree; brightness, contrast
// and saturate go above 1; hue-rotate any angle.
import { filterBrightness, filterContrast, filterGrayscale, filterHueRotate, filterInvert, filterSaturate, filterSepia } from 'culori';
import { Tally, channels, dumpTool, random, runDump } from './common.mjs';

const tool = dumpTool();
const rand = random(31);
const functions = [
  { type: 0, name: 'brightness', make: filterBrightness, amount: () => rand() * 3 },
  { type: 1, name: 'contrast', make: filterContrast, amount: () => rand() * 3 },
  { type: 2, name: 'grayscale', make: filterGrayscale, amount: () => rand() },
  { type: 3, name: 'invert', make: filterInvert, amount: () => rand() },
  { type: 5, name: 'saturate', make: filterSaturate, amount: () => rand() * 3 },
  { type: 6, name: 'sepia', make: filterSepia, amount: () => rand() },
  { type: 7, name: 'hue-rotate', make: filterHueRotate, amount: () => rand() * 720 - 360 },
];

const byte = (x) => Math.round(Math.min(1, Math.max(0, x)) * 255);
const cases = [];
for (let i = 0; i < 3000; i++) {
  const f = functions[i % functions.length];
  const word = ((Math.floor(rand() * 256) << 24) | Math.floor(rand() * 0x1000000)) >>> 0;
  cases.push({ f, word, amount: Math.fround(f.amount()) });
}
const input = cases.map((c) => `${c.word} ${c.f.type} ${c.amount.toPrecision(9)}`).join('\n') + '\n';
const answers = runDump(tool, ['filters'], input);

const tallies = new Map(functions.map((f) => [f.name, new Tally(`filter ${f.name}`)]));
cases.forEach((c, i) => {
  const [r, g, b, a] = channels(c.word);
  const out = c.f.make(c.amount, 'rgb')({ mode: 'rgb', r: r / 255, g: g / 255, b: b / 255, alpha: a / 255 });
  const expected = [byte(out.r), byte(out.g), byte(out.b), byte(out.alpha ?? 1)];
  const ours = channels(answers[i]?.color ?? 0);
  tallies.get(c.f.name).check(ours.every((v, k) => Math.abs(v - expected[k]) <= 1),
    () => `${c.word.toString(16)} ${c.f.name}(${c.amount}): ours ${ours} culori ${expected}`);
});
let ok = true;
for (const tally of tallies.values()) ok = tally.finish() && ok;
process.exit(ok ? 0 : 1);
