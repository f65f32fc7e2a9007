// Tokenizer differential: the style engine's tokens against @csstools/css-tokenizer over the npm sheets
// and our own. Compared per token: kind, byte range, number (float32 within 1 ulp after the engine's
// narrowing) and whether whitespace came before it.
//
// Known deviations, reconciled here before comparing:
// - "//" starts a comment to the end of the line in the engine; the reference sees two "/" delimiters.
// - url("x") is one url token in the engine; the reference gives a url function, a string and ")".
// - The engine has no whitespace, comment, CDO or CDC tokens (whitespace only sets the next token's flag).
// - Escapes stay undecoded in the engine, so only the byte ranges of escaped names are compared.
// - NUL is a name byte in the engine (the corpus holds none).
// - Delimiters: the engine gives ". * > / - + ~ = !" kinds of their own and kind 28 to every other one.
import { tokenize } from '@csstools/css-tokenizer';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Tally, dumpTool, here, modules, runDump } from './common.mjs';

const tool = dumpTool();
const corpus = [
  join(modules, 'bootstrap/dist/css/bootstrap.css'),
  join(modules, 'bulma/css/bulma.css'),
  join(modules, 'animate.css/animate.css'),
  join(modules, 'normalize.css/normalize.css'),
  join(here, 'sheets/edge-fragments.css'),
  join(here, 'sheets/values.css'),
];

const simpleKinds = {
  'ident-token': 1, 'hash-token': 2, 'number-token': 3, 'percentage-token': 4, 'dimension-token': 5,
  'string-token': 6, 'bad-string-token': 6, 'colon-token': 7, 'semicolon-token': 8, 'comma-token': 9,
  '{-token': 13, '}-token': 14, '(-token': 15, ')-token': 16, '[-token': 17, ']-token': 18,
  'at-keyword-token': 25, 'function-token': 26, 'url-token': 27, 'bad-url-token': 27,
};
const delimKinds = { '.': 10, '*': 11, '>': 12, '/': 19, '-': 20, '+': 21, '~': 22, '=': 23, '!': 24 };

// Byte offset of every UTF-16 index of the text.
function byteOffsets(text) {
  const offsets = new Uint32Array(text.length + 1);
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    offsets[i] = bytes;
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c < 0xdc00) { bytes += 4; offsets[++i] = bytes; }
    else bytes += 3;
  }
  offsets[text.length] = bytes;
  return offsets;
}

function referenceTokens(text, base) {
  const offsets = byteOffsets(text);
  const at = (i) => base + offsets[i];
  const tokens = tokenize({ css: text });
  const out = [];
  let whitespace = false;
  for (let i = 0; i < tokens.length; i++) {
    const [type, , start, end, data] = tokens[i];
    if (type === 'EOF-token') break;
    if (type === 'whitespace-token') { whitespace = true; continue; }
    if (type === 'comment' || type === 'CDO-token' || type === 'CDC-token') continue;
    if (type === 'delim-token' && data.value === '/' && tokens[i + 1]?.[0] === 'delim-token' &&
        tokens[i + 1][4].value === '/' && tokens[i + 1][2] === end + 1) {
      let lineEnd = text.indexOf('\n', start);
      if (lineEnd < 0) lineEnd = text.length;
      while (i + 1 < tokens.length && tokens[i + 1][2] < lineEnd && tokens[i + 1][0] !== 'EOF-token') i++;
      continue;
    }
    if (type === 'function-token' && data.value.toLowerCase() === 'url') {
      let j = i + 1;
      while (tokens[j][0] === 'whitespace-token') j++;
      if (tokens[j][0] === 'string-token' || tokens[j][0] === 'bad-string-token') {
        let k = j + 1;
        while (tokens[k][0] === 'whitespace-token') k++;
        const closed = tokens[k][0] === ')-token';
        const bad = !closed || tokens[j][0] === 'bad-string-token';
        if (!closed) while (k < tokens.length - 1 && tokens[k][0] !== ')-token') k++;
        out.push({ k: 27, s: at(start), e: at(tokens[k][3] + 1), v: 0, ws: whitespace ? 1 : 0, bad: bad ? 1 : 0 });
        whitespace = false;
        i = k;
        continue;
      }
    }
    let kind = simpleKinds[type];
    if (type === 'delim-token') kind = delimKinds[data.value] ?? 28;
    if (kind === undefined) throw new Error(`unmapped token ${type}`);
    const numeric = kind >= 3 && kind <= 5;
    out.push({ k: kind, s: at(start), e: at(end + 1), v: numeric ? data.value : 0, ws: whitespace ? 1 : 0,
               bad: type.startsWith('bad-') ? 1 : 0 });
    whitespace = false;
  }
  return out;
}

// The engine narrows to float32 with the largest float at the top and 0 below the smallest normal.
function narrow(v) {
  const m = Math.abs(v);
  if (m > 3.4028234663852886e38) return Math.sign(v) * 3.4028234663852886e38;
  if (m < 1.1754943508222875e-38) return 0;
  return Math.fround(v);
}
const f32 = new Float32Array(1);
const i32 = new Int32Array(f32.buffer);
function bitsOf(v) { f32[0] = v; return i32[0]; }
function ulps(a, b) {
  if (a === b) return 0;
  if (Math.sign(a) !== Math.sign(b)) return Infinity;
  return Math.abs(bitsOf(a) - bitsOf(b));
}

let ok = true;
for (const path of corpus) {
  const bytes = readFileSync(path);
  const bom = bytes.length > 2 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const text = bytes.subarray(bom ? 3 : 0).toString('utf8');
  const expected = referenceTokens(text, bom ? 3 : 0);
  const actual = runDump(tool, ['tokens', path]);
  const tally = new Tally(path.replace(here + '/', ''));
  const n = Math.max(expected.length, actual.length);
  for (let i = 0; i < n && tally.failed < 50; i++) {
    const e = expected[i];
    const a = actual[i];
    tally.check(e && a && e.k === a.k && e.s === a.s && e.e === a.e && e.ws === a.ws && e.bad === a.bad &&
                ulps(narrow(e.v), Math.fround(a.v)) <= 1,
                () => `token ${i}: expected ${JSON.stringify(e)} got ${JSON.stringify(a)} near ` +
                      JSON.stringify(text.slice(Math.max(0, (e ?? a).s - 20), (e ?? a).s + 20)));
  }
  ok = tally.finish() && ok;
}
process.exit(ok ? 0 : 1);
