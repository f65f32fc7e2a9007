// Colour differential: the named colours against css-color-names; rgb(), hsl(), hwb(), oklab(), oklch()
// and color() on random in-gamut inputs against culori (within 1 per channel); color-mix() in srgb and
// relative colours against the values lightningcss computes when it lowers them (within 1 per channel).
// Legacy alpha above 1 without "/" is left out: the engine reads it as 0..255 on purpose. Relative colours
// without "/" take opaque origins: the engine keeps the origin's alpha there, lightningcss makes it opaque.
import names from 'css-color-names' with { type: 'json' };
import { converter, formatHex, parse } from 'culori';
import { transform } from 'lightningcss';
import { Tally, channels, dumpTool, random, runDump } from './common.mjs';

const tool = dumpTool();
const rand = random(16);
const toRgb = converter('rgb');
const toOklab = converter('oklab');
const toOklch = converter('oklch');
const toLrgb = converter('lrgb');
const toP3 = converter('p3');

const clamp01 = (x) => Math.min(1, Math.max(0, x));
const byte = (x) => Math.round(clamp01(x) * 255);
function bytesOf(color) {
  const rgb = toRgb(color);
  return [byte(rgb.r), byte(rgb.g), byte(rgb.b), byte(rgb.alpha ?? 1)];
}
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 1);
const pick = (list) => list[Math.floor(rand() * list.length)];
const num = (lo, hi, digits = 3) => (lo + rand() * (hi - lo)).toFixed(digits);
const anyRgb = () => ({ mode: 'rgb', r: rand(), g: rand(), b: rand() });
const alpha = () => num(0.05, 1, 2);

let ok = true;

// Named colours: the same names with the same values.
{
  const tally = new Tally('named colours');
  const ours = new Map(runDump(tool, ['names']).map((e) => [e.name, e.color]));
  tally.check(ours.size === Object.keys(names).length, () => `${ours.size} names, reference has ${Object.keys(names).length}`);
  for (const [name, hex] of Object.entries(names)) {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const word = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
    tally.check(ours.get(name) === word, () => `${name}: ${ours.get(name)?.toString(16)} vs ${word.toString(16)}`);
  }
  ok = tally.finish() && ok;
}

// Absolute colour functions against culori.
function absoluteCase() {
  const a = alpha();
  switch (Math.floor(rand() * 10)) {
    case 0: return `rgb(${num(0, 255, 1)} ${num(0, 255, 1)} ${num(0, 255, 1)} / ${a})`;
    case 1: return `rgba(${Math.floor(rand() * 256)}, ${Math.floor(rand() * 256)}, ${Math.floor(rand() * 256)}, ${a})`;
    case 2: return `rgb(${num(0, 100, 1)}% ${num(0, 100, 1)}% ${num(0, 100, 1)}% / ${num(5, 100, 0)}%)`;
    case 3: return `hsl(${num(-720, 720, 2)}${pick(['', 'deg'])} ${num(0, 100, 2)}% ${num(0, 100, 2)}% / ${a})`;
    case 4: return `hsla(${num(0, 1, 3)}turn, ${num(0, 100, 1)}%, ${num(0, 100, 1)}%, ${a})`;
    case 5: return `hwb(${num(0, 360, 2)} ${num(0, 70, 2)}% ${num(0, 70, 2)}% / ${a})`;
    case 6: { const c = toOklab(anyRgb()); return `oklab(${c.l.toFixed(6)} ${c.a.toFixed(6)} ${c.b.toFixed(6)} / ${a})`; }
    case 7: {
      const c = toOklch(anyRgb());
      return `oklch(${(c.l * 100).toFixed(5)}% ${(c.c ?? 0).toFixed(6)} ${(c.h ?? 0).toFixed(4)} / ${a})`;
    }
    case 8: { const c = toLrgb(anyRgb()); return `color(srgb-linear ${c.r.toFixed(6)} ${c.g.toFixed(6)} ${c.b.toFixed(6)} / ${a})`; }
    default: {
      const c = rand() < 0.5 ? toP3(anyRgb()) : anyRgb();
      const space = c.mode === 'p3' ? 'display-p3' : 'srgb';
      return `color(${space} ${c.r.toFixed(6)} ${c.g.toFixed(6)} ${c.b.toFixed(6)} / ${a})`;
    }
  }
}
{
  const tally = new Tally('colour functions');
  const inputs = Array.from({ length: 3000 }, absoluteCase);
  const results = runDump(tool, ['values'], inputs.join('\n') + '\n');
  inputs.forEach((text, i) => {
    const expected = bytesOf(parse(text));
    const got = channels(results[i].payload);
    tally.check(results[i].kind === 4 && near(got, expected), () => `${text}: got ${got} expected ${expected}`);
  });
  ok = tally.finish() && ok;
}

// color-mix() and relative colours against lightningcss.
const rgbText = () => `rgb(${Math.floor(rand() * 256)} ${Math.floor(rand() * 256)} ${Math.floor(rand() * 256)} / ${alpha()})`;
function computedCase() {
  const origin = rand() < 0.5 ? rgbText() : formatHex(anyRgb());
  const opaque = formatHex(anyRgb());
  const k = num(0.2, 1.5, 2);
  switch (Math.floor(rand() * 8)) {
    case 0: return `color-mix(in srgb, ${rgbText()}, ${rgbText()})`;
    case 1: return `color-mix(in srgb, ${rgbText()} ${num(1, 100, 0)}%, ${rgbText()})`;
    case 2: return `color-mix(in srgb, ${rgbText()}, ${rgbText()} ${num(1, 100, 0)}%)`;
    case 3: return `color-mix(in srgb, ${rgbText()} ${num(1, 100, 0)}%, ${rgbText()} ${num(1, 100, 0)}%)`;
    case 4: return `rgb(from ${origin} r g b / calc(alpha * ${num(0.1, 1, 2)}))`;
    case 5: return `rgb(from ${opaque} calc(r * ${k}) calc(g * ${k}) b)`;
    case 6: return `rgb(from ${opaque} b r g)`;
    default: return `hsl(from ${opaque} h calc(s * ${k}) calc(l * ${k}))`;
  }
}
{
  const tally = new Tally('color-mix and relative colours');
  const inputs = Array.from({ length: 1500 }, computedCase);
  const sheet = inputs.map((text, i) => `.c${i}{color:${text}}`).join('\n');
  const lowered = transform({ filename: 'mix.css', code: Buffer.from(sheet), minify: true, targets: { chrome: 80 << 16 } })
    .code.toString();
  const computed = new Map();
  for (const m of lowered.matchAll(/\.c(\d+)\{color:([^;}]+)/g)) computed.set(Number(m[1]), m[2]);
  const results = runDump(tool, ['values'], inputs.join('\n') + '\n');
  inputs.forEach((text, i) => {
    const reference = computed.get(i);
    const parsed = reference && !reference.includes('(from') && !reference.includes('color-mix') ? parse(reference) : undefined;
    if (parsed === undefined) return tally.check(false, () => `${text}: lightningcss gave ${reference}`);
    const expected = bytesOf(parsed);
    const got = channels(results[i].payload);
    tally.check(results[i].kind === 4 && near(got, expected), () => `${text}: got ${got} expected ${expected} (${reference})`);
  });
  ok = tally.finish() && ok;
}

process.exit(ok ? 0 : 1);
