// The peers of the text area's markup parsers: anser's ansiToJson for "ansi" and @bbob/parser's parse for
// "bbcode", over the file given. Prints {"seconds": <best time of one parse>, "items": <entries produced>}.
import Anser from 'anser';
import { parse } from '@bbob/parser';
import { readFileSync } from 'node:fs';

const [format, path] = process.argv.slice(2);
const text = readFileSync(path, 'utf8');
const run = format === 'ansi' ? () => Anser.ansiToJson(text, { remove_empty: true }) : () => parse(text);
let best = Infinity;
let items = 0;
for (let round = 0; round < 3; round++) {
  const start = process.hrtime.bigint();
  items = run().length;
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ seconds: best, items }));
