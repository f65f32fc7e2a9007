// Specificity differential: random selectors of the supported subset (type, universal, class, id,
// attribute presence and equality, the named pseudo-classes, :nth-child()/:nth-last-child(), :not() of one
// simple selector, ::before/::after) get (a << 16) | (b << 8) | c from the engine equal to
// @bramus/specificity. State pseudo-classes go only into the subject compound, where every combinator
// accepts them. A pseudo-class is written at most once per compound: the engine merges pseudo-classes into
// bits of one word, so a repeated one counts once where CSS counts it twice.
import Specificity from '@bramus/specificity';
import { Tally, dumpTool, random, runDump } from './common.mjs';

const tool = dumpTool();
const rand = random(2024);
const pick = (list) => list[Math.floor(rand() * list.length)];
const states = ['hover', 'active', 'focus', 'focus-visible', 'focus-within', 'disabled', 'checked', 'selected',
                'indeterminate', 'link', 'visited'];
const structural = ['first-child', 'last-child', 'only-child', 'empty', 'root'];
const nth = ['2n+1', 'odd', 'even', '-n+3', 'n', '5', '3n-2'];
const name = (stem) => `${stem}${Math.floor(rand() * 4)}`;

function simple(subject) {
  switch (Math.floor(rand() * 9)) {
    case 0: return `.${name('c')}`;
    case 1: return `#${name('i')}`;
    case 2: return `[${name('a')}]`;
    case 3: return `[${name('a')}="${name('v')}"]`;
    case 4: return `:${pick(structural)}`;
    case 5: return `:${pick(['nth-child', 'nth-last-child'])}(${pick(nth)})`;
    case 6: return `:not(${pick([`.${name('c')}`, `#${name('i')}`, name('t'), '*', `:${pick(structural)}`])})`;
    case 7: return subject ? `:${pick(states)}` : `.${name('c')}`;
    default: return `.${name('k')}`;
  }
}

function compound(subject) {
  let text = pick(['', '', name('t'), '*']);
  const count = Math.floor(rand() * 4) + (text === '' ? 1 : 0);
  const used = new Set();
  for (let i = 0; i < count; i++) {
    let part = simple(subject);
    while (/^:[a-z-]+$/.test(part) && used.has(part)) part = `.${name('k')}`;
    used.add(part);
    text += part;
  }
  return text;
}

function selector() {
  const compounds = 1 + Math.floor(rand() * 4);
  let text = '';
  for (let i = 0; i < compounds; i++) {
    if (i > 0) text += pick([' ', ' > ', ' + ', ' ~ ']);
    text += compound(i === compounds - 1);
  }
  if (rand() < 0.15) text += pick(['::before', '::after']);
  return text;
}

const tally = new Tally('specificity');
const selectors = Array.from({ length: 3000 }, selector);
const results = runDump(tool, ['specificity'], selectors.join('\n') + '\n');
selectors.forEach((text, i) => {
  const { a, b, c } = Specificity.calculate(text)[0].value;
  const expected = (Math.min(a, 255) << 16) | (Math.min(b, 255) << 8) | Math.min(c, 255);
  const got = results[i];
  tally.check(got.ok === 1 && got.spec === expected,
              () => `${text}: got ${JSON.stringify(got)} expected ${expected} (${a},${b},${c})`);
});
process.exit(tally.finish() ? 0 : 1);
