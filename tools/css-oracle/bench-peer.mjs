// Tokenizer speed of @csstools/css-tokenizer under node, the peer of the engine's tokenizer benchmark.
// Prints one JSON object: {"<file>": MB/s, ...} for the files given on the command line.
import { tokenize } from '@csstools/css-tokenizer';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const result = {};
for (const path of process.argv.slice(2)) {
  const bytes = readFileSync(path);
  const css = bytes.toString('utf8');
  for (let warm = 0; warm < 5; warm++) tokenize({ css });
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < 1.0) {
    tokenize({ css });
    runs++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  result[basename(path)] = (bytes.length * runs) / elapsed / 1e6;
}
console.log(JSON.stringify(result));
