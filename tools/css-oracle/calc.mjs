// calc() differential: random expression trees over absolute lengths and numbers, evaluated by the engine
// (at 96 DPI) and by @csstools/css-calc with toCanonicalUnits, equal within 1e-4 relative to the larger of
// the reference value and 1 (the engine evaluates in float32). clamp() gets ordered bounds: the engine
// lets the maximum win when the bounds cross, where CSS lets the minimum win.
import { calc } from '@csstools/css-calc';
import { Tally, dumpTool, random, runDump } from './common.mjs';

const tool = dumpTool();
const rand = random(123);
const pick = (list) => list[Math.floor(rand() * list.length)];
const units = ['px', 'in', 'cm', 'mm', 'pt', 'pc', 'q', 'PX', 'Q'];
const number = () => (0.25 + rand() * 4.75).toFixed(3);
const length = () => `${(rand() * 250 - 50).toFixed(3)}${pick(units)}`;

function expression(type, depth) {
  if (depth === 0 || rand() < 0.25) return type === 'len' ? length() : number();
  const sub = (t) => expression(t, depth - 1);
  switch (Math.floor(rand() * 8)) {
    case 0: return `${sub(type)} + ${sub(type)}`;
    case 1: return `${sub(type)} - ${sub(type)}`;
    case 2: return type === 'len' ? (rand() < 0.5 ? `(${sub('len')}) * (${sub('num')})` : `(${sub('num')}) * (${sub('len')})`)
                                  : `(${sub('num')}) * (${sub('num')})`;
    case 3: return `(${sub(type)}) / ${number()}`;
    case 4: return `${pick(['min', 'max', 'MIN'])}(${Array.from({ length: 1 + Math.floor(rand() * 4) }, () => sub(type)).join(', ')})`;
    case 5: {
      const lo = rand() * 100 - 50;
      const hi = lo + rand() * 100;
      const unit = type === 'len' ? 'px' : '';
      return `clamp(${lo.toFixed(3)}${unit}, ${sub(type)}, ${hi.toFixed(3)}${unit})`;
    }
    case 6: return `calc(${sub(type)})`;
    default: return `(${sub(type)})`;
  }
}

const tally = new Tally('calc');
const cases = Array.from({ length: 2000 }, () => {
  const type = rand() < 0.8 ? 'len' : 'num';
  return { type, text: `calc(${expression(type, 1 + Math.floor(rand() * 5))})` };
});
const results = runDump(tool, ['values'], cases.map((c) => c.text).join('\n') + '\n');
cases.forEach(({ type, text }, i) => {
  const reference = calc(text, { toCanonicalUnits: true });
  const match = /^(-?[0-9.e+-]+)(px)?$/i.exec(reference);
  if (match === null) return tally.check(false, () => `${text}: css-calc gave ${reference}`);
  const expected = Number(match[1]);
  const got = results[i];
  tally.check(got.kind === 3 && got.unit === (type === 'len' ? 1 : 0) &&
              Math.abs(got.f - expected) <= 1e-4 * Math.max(Math.abs(expected), 1),
              () => `${text}: got ${JSON.stringify(got)} expected ${reference}`);
});
process.exit(tally.finish() ? 0 : 1);
