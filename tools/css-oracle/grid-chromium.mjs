// Writes the table of random grids that headless Chromium lays out, with every child's bounding rect, which
// the grid's tests lay out again and compare within 0.5 px. CI only compares against the committed table;
// run this again when the cases change:
//   node grid-chromium.mjs ../../qz/widgets/tests/ChromiumGridTable.inc
// Needs Debian's chromium (/usr/bin/chromium) and the pinned playwright-core.
//
// Only grids where the grid's rules follow CSS: tracks of px, auto, minmax() and fr with at most one fr
// track per axis, all of which fit their growth limits; children of fixed size that span only px tracks;
// children placed definitely, locked to a row in dense row flow, or fully automatically; no child outside
// the grid, and whole-pixel results.
import { chromium } from 'playwright-core';
import { writeFileSync } from 'node:fs';
import { random } from './common.mjs';

const output = process.argv[2];
if (!output) {
  console.error('usage: node grid-chromium.mjs OUTPUT.inc');
  process.exit(2);
}

const rand = random(20261214);
const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));
const pick = (list) => list[int(0, list.length - 1)];
const kLargestChild = 40;

const flows = ['row', 'column', 'row dense', 'column dense'];
const items = ['stretch', 'start', 'center', 'end'];
const contents = ['start', 'center', 'end', 'stretch', 'space-between', 'space-around', 'space-evenly'];
const selves = ['auto', 'stretch', 'start', 'center', 'end'];

// A track list of 1 to 5 tracks: [css text, kinds] with kind 'px' for fixed tracks.
function randomTracks() {
  const count = int(1, 5);
  const flexAt = int(0, 1) === 0 ? int(0, count - 1) : -1;
  const tracks = [];
  for (let i = 0; i < count; i++) {
    if (i === flexAt) {
      tracks.push([pick(['1fr', '2fr', 'minmax(30px, 1fr)', 'minmax(auto, 3fr)']), 'fr', kLargestChild]);
      continue;
    }
    const choice = int(0, 3);
    if (choice <= 1) {
      const px = int(40, 120);
      tracks.push([`${px}px`, 'px', px]);
    } else if (choice === 2) {
      tracks.push(['auto', 'auto', kLargestChild]);
    } else {
      const [low, high] = [int(10, 50), int(40, 100)];
      tracks.push(pick([[`minmax(${low}px, auto)`, 'mm', Math.max(low, kLargestChild)], [`minmax(auto, ${high}px)`, 'mm', high],
                        [`minmax(${low + 30}px, ${high + 30}px)`, 'mm', Math.max(low, high) + 30]]));
    }
  }
  return tracks;
}

// A run of px tracks of the given length, as [first index, length], or null.
function pxRun(kinds, length) {
  const starts = [];
  for (let i = 0; i + length <= kinds.length; i++) if (kinds.slice(i, i + length).every((k) => k === 'px')) starts.push(i);
  return starts.length ? [pick(starts), length] : null;
}

function randomGrid() {
  const columns = randomTracks();
  const rows = randomTracks();
  const grid = {
    width: int(150, 700), height: int(100, 500), columns: columns.map((t) => t[0]).join(' '), rows: rows.map((t) => t[0]).join(' '),
    columnGap: int(0, 2) === 0 ? int(1, 12) : 0, rowGap: int(0, 2) === 0 ? int(1, 12) : 0, flow: int(0, 3),
    justifyItems: int(0, 3), alignItems: int(0, 3), justifyContent: int(0, 6), alignContent: int(0, 6), items: [],
    columnBounds: columns.map((t) => t[2]), rowBounds: rows.map((t) => t[2]),
  };
  const count = int(1, 12);
  for (let i = 0; i < count; i++) {
    const item = { cs: 0, ce: 0, rs: 0, re: 0, w: int(5, kLargestChild), h: int(5, kLargestChild), js: int(0, 2) === 0 ? int(0, 4) : 0, as: int(0, 2) === 0 ? int(0, 4) : 0 };
    const kind = int(0, 2);
    if (kind === 0) {
      // Definite: a span of one track anywhere in the template, or of two px tracks.
      const wide = int(0, 2) === 0;
      const c = (wide && pxRun(columns.map((t) => t[1]), 2)) || [int(0, columns.length - 1), 1];
      const r = (wide && pxRun(rows.map((t) => t[1]), 2)) || [int(0, rows.length - 1), 1];
      [item.cs, item.ce, item.rs, item.re] = [c[0] + 1, c[0] + 1 + c[1], r[0] + 1, r[0] + 1 + r[1]];
    } else if (kind === 1 && grid.flow === 2) {
      item.rs = int(1, rows.length);
    }
    grid.items.push(item);
  }
  return grid;
}

const lineText = (start, end) => (start === 0 ? 'auto' : `${start} / ${end === 0 ? start + 1 : end}`);

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
const version = await page.evaluate(() => navigator.userAgent.match(/HeadlessChrome\/[\d.]+/)[0]);
await page.setContent('<!doctype html><style>body { margin: 0 } #g { position: absolute; left: 0; top: 0; display: grid } #g > div { box-sizing: border-box }</style><div id="g"></div>');

const kept = [];
let drawn = 0;
while (kept.length < 400 && drawn < 20000) {
  drawn++;
  const grid = randomGrid();
  const css = {
    width: `${grid.width}px`, height: `${grid.height}px`, gridTemplateColumns: grid.columns, gridTemplateRows: grid.rows,
    columnGap: `${grid.columnGap}px`, rowGap: `${grid.rowGap}px`, gridAutoFlow: flows[grid.flow],
    justifyItems: items[grid.justifyItems], alignItems: items[grid.alignItems],
    justifyContent: contents[grid.justifyContent], alignContent: contents[grid.alignContent],
  };
  const children = grid.items.map((t) => ({
    width: `${t.w}px`, height: `${t.h}px`, gridColumn: t.cs ? lineText(t.cs, t.ce) : 'auto',
    gridRow: t.rs ? lineText(t.rs, t.re) : 'auto', justifySelf: selves[t.js], alignSelf: selves[t.as],
  }));
  const layout = await page.evaluate(({ css, children }) => {
    const g = document.getElementById('g');
    g.replaceChildren();
    g.removeAttribute('style');
    Object.assign(g.style, css);
    for (const c of children) {
      const d = document.createElement('div');
      Object.assign(d.style, c);
      g.appendChild(d);
    }
    const rects = [...g.children].map((d) => {
      const r = d.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    });
    const style = getComputedStyle(g);
    return { rects, columns: style.gridTemplateColumns.split(' ').length, rows: style.gridTemplateRows.split(' ').length };
  }, { css, children });
  const { rects } = layout;
  const whole = rects.every((r) => r.every((v) => Math.abs(v - Math.round(v)) < 1e-6));
  const inside = rects.every(([x, y, w, h]) => x >= 0 && y >= 0 && x + w <= grid.width && y + h <= grid.height);
  // Tracks other than fr end at their growth limits, fitting or not; CSS hands out only the free space.
  const roomy = (bounds, count, gap, length) =>
    bounds.reduce((a, b) => a + b, 0) + kLargestChild * (count - bounds.length) + gap * (count - 1) <= length;
  const fits = roomy(grid.columnBounds, layout.columns, grid.columnGap, grid.width) && roomy(grid.rowBounds, layout.rows, grid.rowGap, grid.height);
  // Content stretch grows the tracks whose minimum or maximum is auto; CSS grows those whose maximum is.
  const stretchesOtherTracks = (mode, text) => contents[mode] === 'stretch' && text.includes('minmax(auto,');
  const stretchAgrees = !stretchesOtherTracks(grid.justifyContent, grid.columns) && !stretchesOtherTracks(grid.alignContent, grid.rows);
  // A spanning child's area leaves out the space that space-between, -around and -evenly put between tracks;
  // CSS counts it.
  const spaced = (mode) => contents[mode].startsWith('space-');
  const spanAgrees = grid.items.every((t) => !(spaced(grid.justifyContent) && t.ce - t.cs > 1) && !(spaced(grid.alignContent) && t.re - t.rs > 1));
  if (!whole || !inside || !fits || !stretchAgrees || !spanAgrees) continue;
  grid.items.forEach((t, i) => { t.rect = rects[i]; });
  kept.push(grid);
}
await browser.close();

const lines = [
  `// Generated by tools/css-oracle/grid-chromium.mjs from ${version}: do not edit.`,
  '// Grids: width, height, template columns and rows, column and row gaps, auto-flow, justify-items, align-items,',
  '// justify-content, align-content (the toolkit\'s numbers), first child and child count.',
  'const ChromiumGridCase kChromiumGrids[] = {',
];
let first = 0;
for (const g of kept) {
  lines.push(`    {${g.width}, ${g.height}, "${g.columns}", "${g.rows}", ${g.columnGap}, ${g.rowGap}, ${g.flow}, ${g.justifyItems}, ` +
             `${g.alignItems}, ${g.justifyContent}, ${g.alignContent}, ${first}, ${g.items.length}},`);
  first += g.items.length;
}
lines.push('};', '// Children: column start and end, row start and end (lines, 0 auto), width, height, justify-self,',
           '// align-self, and the rect Chromium gives.', 'const ChromiumGridChild kChromiumGridChildren[] = {');
for (const g of kept)
  for (const t of g.items)
    lines.push(`    {${t.cs}, ${t.ce}, ${t.rs}, ${t.re}, ${t.w}, ${t.h}, ${t.js}, ${t.as}, ${t.rect.join(', ')}},`);
lines.push('};', '');
writeFileSync(output, lines.join('\n'));
console.log(`${kept.length} grids of ${drawn} drawn, ${first} children`);
