// Speed of the peers of the engine's benchmarks under node, each in the form a user after speed would
// pick. Prints one JSON object {"<file>": MB/s, ...} for the files given on the command line:
//   node bench-peer.mjs FILE...                 @csstools/css-tokenizer's streaming loop,
//                                               tokenizer().nextToken() until endOfFile() (the tokenizer's peer)
//   node bench-peer.mjs --lightningcss FILE...  lightningcss transform(), minify off (the sheet parser's peer;
//                                               the package offers no call that parses without printing)
import { tokenizer } from '@csstools/css-tokenizer';
import { transform } from 'lightningcss';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const args = process.argv.slice(2);
const lightning = args[0] === '--lightningcss';
const files = lightning ? args.slice(1) : args;

function tokenizeStreaming(css) {
  const t = tokenizer({ css });
  while (!t.endOfFile()) t.nextToken();
}

const result = {};
for (const path of files) {
  const bytes = readFileSync(path);
  const css = bytes.toString('utf8');
  const run = lightning ? () => transform({ filename: basename(path), code: bytes, minify: false })
                        : () => tokenizeStreaming(css);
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
