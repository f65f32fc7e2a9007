// Writes the table of CSS animation and transition timing that headless Chromium computes, which the style
// engine's tests replay on their fake clock. CI only compares against the committed table; run this again
// when the cases change:
//   node timing-chromium.mjs ../../qz/css/tests/ChromiumTimingTable.inc
// Needs Debian's chromium (/usr/bin/chromium) and the pinned playwright-core.
import { chromium } from 'playwright-core';
import { writeFileSync } from 'node:fs';

const output = process.argv[2];
if (!output) {
  console.error('usage: node timing-chromium.mjs OUTPUT.inc');
  process.exit(2);
}

// Every animation here runs one iteration of 1000 ms with linear timing.
const counts = [['0', 0], ['1', 256], ['2', 512], ['2.5', 640], ['infinite', -1]];
const directions = ['normal', 'reverse', 'alternate', 'alternate-reverse'];
const fills = ['none', 'forwards', 'backwards', 'both'];
const delays = [500, -500];
const times = [0, 250, 499, 500, 750, 1000, 1250, 1600, 2000, 2500, 2750, 3000, 3500, 4000];

// Keyframe sets with easing per keyframe; each case has at most one pause, or starts paused. (Two blocks
// of one offset are left out: a browser merges them, the engine keeps both and jumps between them.)
const opacityCases = [
  { css: '@keyframes k { 0% { opacity: 0; animation-timing-function: ease-in } 50% { opacity: 1; animation-timing-function: steps(2, jump-end) } 100% { opacity: 0.2 } }',
    animation: 'k 1000ms linear 0ms 1 normal none', samples: [0, 100, 250, 400, 500, 600, 749, 751, 900, 999] },
  { css: '@keyframes k { 25% { opacity: 0.5 } 75% { opacity: 1 } }',
    animation: 'k 1000ms ease-out 0ms 1 normal none', samples: [0, 100, 250, 400, 500, 600, 750, 900] },
  { css: '@keyframes k { from { opacity: 0.2; animation-timing-function: cubic-bezier(0.3, -0.5, 0.7, 1.5) } to { opacity: 0.8 } }',
    animation: 'k 1000ms linear 0ms 2 alternate none', samples: [0, 100, 300, 500, 700, 900, 1100, 1500, 1900] },
  { css: '@keyframes k { 0% { opacity: 0 } 100% { opacity: 1 } }',
    animation: 'k 1000ms linear 0ms 1 normal none', pauseAt: 300, resumeAt: 800,
    samples: [0, 200, 300, 500, 799, 800, 900, 1200, 1400] },
  { css: '@keyframes k { 0% { opacity: 0 } 100% { opacity: 1 } }',
    animation: 'k 1000ms linear 500ms 1 normal both', pauseAt: 0, resumeAt: 1000,
    samples: [0, 400, 1000, 1250, 1499, 1500, 1750, 2000, 2400, 2600] },
  { css: '@keyframes k { 0% { opacity: 0.1; animation-timing-function: steps(4, jump-both) } 100% { opacity: 0.9 } }',
    animation: 'k 800ms ease-in-out 200ms 1.5 reverse forwards', pauseAt: 600, resumeAt: 1100,
    samples: [0, 199, 200, 450, 600, 1000, 1100, 1300, 1500, 1700, 2000] },
];

// Transitions of background-color reversed at 40 % of their duration, then again at half of the new one.
const transitionCases = [
  { timing: 'linear', delay: 0 }, { timing: 'linear', delay: -200 }, { timing: 'ease', delay: 0 },
  { timing: 'ease-in', delay: -300 }, { timing: 'linear', delay: 250 },
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
const version = await page.evaluate(() => navigator.userAgent.match(/HeadlessChrome\/[\d.]+/)[0]);
await page.setContent('<!doctype html><style id="s"></style><div id="d"></div>');

const timing = await page.evaluate(({ counts, directions, fills, delays, times }) => {
  const rows = [];
  const d = document.getElementById('d');
  for (const [countText, count] of counts)
    for (const [dir, direction] of directions.entries())
      for (const [fillIndex, fill] of fills.entries())
        for (const delay of delays) {
          d.style.animation = 'none';
          d.getBoundingClientRect();
          document.getElementById('s').textContent = '@keyframes t { from { opacity: 0 } to { opacity: 1 } }';
          d.style.animation = `t 1000ms linear ${delay}ms ${countText} ${direction} ${fill}`;
          const a = d.getAnimations()[0];
          // A finished animation that does not fill is no longer listed: it has no effect at any time.
          if (!a) {
            for (const t of times) rows.push([count, dir, fillIndex, delay, t, -1, -1]);
            continue;
          }
          a.pause();
          for (const t of times) {
            a.currentTime = t;
            const c = a.effect.getComputedTiming();
            rows.push([count, dir, fillIndex, delay, t, c.progress ?? -1, c.currentIteration ?? -1]);
          }
          d.style.animation = 'none';
        }
  return rows;
}, { counts, directions, fills, delays, times });

const opacity = await page.evaluate((cases) => {
  const rows = [];
  const d = document.getElementById('d');
  cases.forEach((c, index) => {
    d.style.animation = 'none';
    d.getBoundingClientRect();
    document.getElementById('s').textContent = c.css;
    d.style.animation = c.animation;
    const a = d.getAnimations()[0];
    a.pause();
    // The animation's own clock: it advances with the wall clock except while paused.
    const clockAt = (wall) => {
      if (c.pauseAt === undefined || wall <= c.pauseAt) return wall;
      if (wall <= c.resumeAt) return c.pauseAt;
      return wall - (c.resumeAt - c.pauseAt);
    };
    for (const wall of c.samples) {
      a.currentTime = clockAt(wall);
      rows.push([index, wall, Number(getComputedStyle(d).opacity)]);
    }
    d.style.animation = 'none';
  });
  return rows;
}, opacityCases);

const transitions = await page.evaluate((cases) => {
  const rows = [];
  const d = document.getElementById('d');
  const red = 'rgb(255, 0, 0)', blue = 'rgb(0, 0, 255)';
  for (const c of cases) {
    d.style.transition = 'none';
    d.style.backgroundColor = red;
    d.getBoundingClientRect();
    d.style.transition = `background-color 1000ms ${c.timing} ${c.delay}ms`;
    d.style.backgroundColor = blue;
    getComputedStyle(d).backgroundColor;
    let a = d.getAnimations()[0];
    a.pause();
    const firstAt = 400 + Math.max(c.delay, 0);
    a.currentTime = firstAt;
    const firstProgress = a.effect.getComputedTiming().progress;
    d.style.backgroundColor = red;
    getComputedStyle(d).backgroundColor;
    a = d.getAnimations()[0];
    a.pause();
    const t1 = a.effect.getComputedTiming();
    const secondAt = Math.max(t1.delay, 0) + t1.duration / 2;
    a.currentTime = secondAt;
    const secondProgress = a.effect.getComputedTiming().progress;
    d.style.backgroundColor = blue;
    getComputedStyle(d).backgroundColor;
    a = d.getAnimations()[0];
    const t2 = a.effect.getComputedTiming();
    rows.push([c.timing, c.delay, firstAt, firstProgress, t1.duration, t1.delay, secondAt, secondProgress,
               t2.duration, t2.delay]);
    a.cancel();
  }
  return rows;
}, transitionCases);
await browser.close();

const num = (x) => (Number.isInteger(x) ? `${x}` : x.toPrecision(9));
const str = (s) => JSON.stringify(s);
let text = `// Generated by tools/css-oracle/timing-chromium.mjs from ${version}: do not edit.\n`;
text += '// Iteration timing: count x 256 (-1 infinite), direction, fill mode, delay ms, animation time ms,\n';
text += '// progress and current iteration (-1 while inactive). One iteration of 1000 ms, linear.\n';
text += 'const ChromiumIterationRow kChromiumIterations[] = {\n';
for (const r of timing) text += `    {${r.map(num).join(', ')}},\n`;
text += '};\n\n// Opacity cases: sheet, animation shorthand, pause and resume wall times in ms (-1 none).\n';
text += 'const ChromiumOpacityCase kChromiumOpacityCases[] = {\n';
for (const c of opacityCases)
  text += `    {${str(c.css)},\n     ${str(c.animation)}, ${c.pauseAt ?? -1}, ${c.resumeAt ?? -1}},\n`;
text += '};\n\n// Opacity samples: case, wall time ms, computed opacity.\n';
text += 'const ChromiumOpacityRow kChromiumOpacity[] = {\n';
for (const r of opacity) text += `    {${r.map(num).join(', ')}},\n`;
text += '};\n\n// Reversed transitions of 1000 ms: timing, delay, first reversal time and eased progress, the\n';
text += '// reversed duration and delay, second reversal time and progress, duration and delay after it.\n';
text += 'const ChromiumReversalRow kChromiumReversals[] = {\n';
for (const r of transitions) text += `    {${str(r[0])}, ${r.slice(1).map(num).join(', ')}},\n`;
text += '};\n';
writeFileSync(output, text);
console.log(`${timing.length} timing rows, ${opacity.length} opacity rows, ${transitions.length} reversals -> ${output}`);
