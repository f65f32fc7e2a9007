// Helpers shared by the comparison scripts: running cssdump, a seeded random source and the summary.
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = dirname(fileURLToPath(import.meta.url));
export const modules = join(here, 'node_modules');

export function dumpTool() {
  const tool = process.argv[2];
  if (!tool) {
    console.error('usage: node script.mjs <path to cssdump>');
    process.exit(2);
  }
  return tool;
}

// Runs cssdump and answers its JSON lines.
export function runDump(tool, args, input) {
  const out = execFileSync(tool, args, { input, maxBuffer: 1 << 30, encoding: 'utf8' });
  return out.split('\n').filter((line) => line.length > 0).map((line) => JSON.parse(line));
}

// mulberry32: small, fast and the same on every machine.
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export class Tally {
  constructor(name) {
    this.name = name;
    this.passed = 0;
    this.failed = 0;
    this.shown = 0;
  }
  check(ok, describe) {
    if (ok) {
      this.passed++;
      return true;
    }
    this.failed++;
    if (this.shown++ < 20) console.log(`MISMATCH ${this.name}: ${describe()}`);
    return false;
  }
  finish() {
    console.log(`${this.name}: ${this.passed} passed, ${this.failed} failed`);
    return this.failed === 0 && this.passed > 0;
  }
}

// The colour word 0xAABBGGRR as [r, g, b, a].
export function channels(word) {
  return [word & 0xff, (word >>> 8) & 0xff, (word >>> 16) & 0xff, word >>> 24];
}
