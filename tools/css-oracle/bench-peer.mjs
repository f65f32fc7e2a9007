// Speed of the peers of the engine's benchmarks under node. Prints one JSON object {"<file>": MB/s, ...}
// for the files given on the command line:
//   node bench-peer.mjs FILE...              @csstools/css-tokenizer's tokenize (the tokenizer's peer)
//   node bench-peer.mjs --lightningcss FILE...  lightningcss transform, minify off (the sheet parser's peer)
import { tokenize } from '@csstools/css-tokenizer';
import { transform } from 'lightningcss';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const args = process.argv.slice(2);
const lightning = args[0] === '--lightningcss';
const files = lightning ? args.slice(1) : args;

const result = {};
for (const path of files) {
  const bytes = readFileSync(path);
  const css = bytes.toString('utf8');
  const run = lightning ? () => transform({ filename: basename(path), code: bytes, minify: false })
                        : () => tokenize({ css });
  for (let warm = 0; warm < 5; warm++) run();
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < 1.0) {
    run();
    runs++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  result[basename(path)] = (bytes.length * runs) / elapsed / 1e6;
}
console.log(JSON.stringify(result));
