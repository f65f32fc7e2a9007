// The peer of the completion model's filtering: fuzzysort.go of one word over the labels of the file given
// (one a line), every match kept (no limit, no score threshold) and sorted by fuzzysort's score. Prints
// {"seconds": <best time of one filter and sort>, "matches": <results>}.
import fuzzysort from 'fuzzysort';
import { readFileSync } from 'node:fs';

const labels = readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
const word = process.argv[3];
let best = Infinity;
let matches = 0;
for (let round = 0; round < 20; round++) {
  // Fresh strings each round, as a new completion run would bring, so fuzzysort cannot reuse its
  // prepared targets across rounds.
  const targets = labels.map((l) => (' ' + l).slice(1));
  const start = process.hrtime.bigint();
  const results = fuzzysort.go(word, targets, { limit: Infinity, threshold: -Infinity });
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  matches = results.length;
}
console.log(JSON.stringify({ seconds: best, matches }));
