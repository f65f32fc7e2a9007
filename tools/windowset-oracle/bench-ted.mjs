// The peer of the matching benchmark: edit-distance's ted on the two comparison trees of the JSON file
// given ({"a": tree, "b": tree}), with the matching's costs. Prints {"seconds": <best of the rounds>,
// "distance": <ted's distance>}.
import { tedDistance } from './costs.mjs';
import { readFileSync } from 'node:fs';

const pair = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const rounds = Number(process.argv[3] ?? 5);
let best = Infinity;
let distance = 0;
for (let r = 0; r < rounds; r++) {
  const start = process.hrtime.bigint();
  distance = tedDistance(pair.a, pair.b);
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ seconds: best, distance }));
