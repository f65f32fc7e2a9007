// The flex box against yoga-layout: seeded random rows and columns, wrapping or not, every justify and align
// mode, gaps. Leaves measure to their preferred size and carry their minimum and maximum. Only boxes where
// the layout rules follow CSS are compared: integer factors, at most one child with a main-axis limit, free
// space that divides into whole pixels (yoga without pixel rounding must give integral results) and
// children that stay inside the box. Every rect within 0.5 px.
import Yoga, { Align, Direction, FlexDirection, Gutter, Justify, Wrap } from 'yoga-layout';
import { execFileSync } from 'node:child_process';
import { Tally, dumpTool, random } from './common.mjs';

const tool = dumpTool();
const rand = random(20261214);
const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));

const directions = [FlexDirection.Row, FlexDirection.RowReverse, FlexDirection.Column, FlexDirection.ColumnReverse];
const justify = [Justify.FlexStart, Justify.Center, Justify.FlexEnd, Justify.SpaceBetween, Justify.SpaceAround, Justify.SpaceEvenly];
const alignItems = [Align.Stretch, Align.FlexStart, Align.Center, Align.FlexEnd];
const alignContent = [Align.Stretch, Align.FlexStart, Align.Center, Align.FlexEnd, Align.SpaceBetween, Align.SpaceAround];
const alignSelf = [Align.Auto, Align.Stretch, Align.FlexStart, Align.Center, Align.FlexEnd];
const kUnbounded = 10000;

function randomBox() {
  const box = {
    direction: int(0, 3), wrap: int(0, 1), justify: int(0, 5), alignItems: int(0, 3), alignContent: int(0, 5),
    width: int(40, 600), height: int(40, 400), mainGap: int(0, 3) === 0 ? int(1, 12) : 0, crossGap: int(0, 2) === 0 ? int(1, 12) : 0,
    items: [],
  };
  const column = box.direction >= 2;
  const count = box.wrap ? int(2, 16) : int(1, 12);
  const limited = int(0, 1) === 0 ? int(0, count - 1) : -1;
  for (let i = 0; i < count; i++) {
    const item = {
      prefW: int(0, 120), prefH: int(0, 60), minW: 0, maxW: kUnbounded, minH: 0, maxH: kUnbounded,
      grow: int(0, 2) === 0 ? 0 : int(1, 3), shrink: box.wrap ? 0 : int(0, 2), basis: int(0, 3) === 0 ? int(0, 100) : -1, alignSelf: int(0, 3) === 0 ? int(0, 4) : 0,
    };
    // Cross minimums never clamp (they stay below the preferred size); one child may have main-axis limits.
    if (column) item.minW = int(0, item.prefW); else item.minH = int(0, item.prefH);
    if (i === limited) {
      const pref = column ? item.prefH : item.prefW;
      const [min, max] = int(0, 1) === 0 ? [int(0, pref), kUnbounded] : [0, pref + int(0, 80)];
      if (column) [item.minH, item.maxH] = [min, max]; else [item.minW, item.maxW] = [min, max];
    }
    box.items.push(item);
  }
  return box;
}

function layOutWithYoga(box, config) {
  const root = Yoga.Node.create(config);
  const column = box.direction >= 2;
  root.setFlexDirection(directions[box.direction]);
  root.setFlexWrap(box.wrap ? Wrap.Wrap : Wrap.NoWrap);
  root.setJustifyContent(justify[box.justify]);
  root.setAlignItems(alignItems[box.alignItems]);
  root.setAlignContent(alignContent[box.alignContent]);
  root.setGap(column ? Gutter.Row : Gutter.Column, box.mainGap);
  root.setGap(column ? Gutter.Column : Gutter.Row, box.crossGap);
  root.setWidth(box.width);
  root.setHeight(box.height);
  box.items.forEach((item, i) => {
    const leaf = Yoga.Node.create(config);
    leaf.setMeasureFunc(() => ({ width: item.prefW, height: item.prefH }));
    leaf.setMinWidth(item.minW);
    leaf.setMaxWidth(item.maxW);
    leaf.setMinHeight(item.minH);
    leaf.setMaxHeight(item.maxH);
    leaf.setFlexGrow(item.grow);
    leaf.setFlexShrink(item.shrink);
    if (item.basis >= 0) leaf.setFlexBasis(item.basis); else leaf.setFlexBasisAuto();
    leaf.setAlignSelf(alignSelf[item.alignSelf]);
    root.insertChild(leaf, i);
  });
  root.calculateLayout(box.width, box.height, Direction.LTR);
  const rects = [];
  for (let i = 0; i < box.items.length; i++) {
    const l = root.getChild(i).getComputedLayout();
    rects.push([l.left, l.top, l.width, l.height]);
  }
  root.freeRecursive();
  return rects;
}

// The boxes where yoga departs from CSS are left out: it aligns content only when there are two or more
// lines (CSS aligns a wrapping box's single line too), and with space-between or space-around lines it
// stretches children over the space after their line. It breaks lines as if shrinkable children could
// shrink to fit (children of 98, 70 and 78 with gaps of 11 stay on one line of 204), so children of
// wrapping boxes here do not shrink.
function mainOf(box, t) {
  const column = box.direction >= 2;
  const [min, pref, max] = column ? [t.minH, t.prefH, t.maxH] : [t.minW, t.prefW, t.maxW];
  const wanted = t.basis >= 0 ? t.basis : pref;
  return { min, max, base: max >= wanted ? Math.max(wanted, min) : max };
}

function linesOf(box) {
  const length = box.direction >= 2 ? box.height : box.width;
  const lines = [];
  let used = 0;
  for (const t of box.items) {
    const { base } = mainOf(box, t);
    if (lines.length === 0 || (box.wrap && used + box.mainGap + base > length)) {
      lines.push([t]);
      used = base;
    } else {
      lines[lines.length - 1].push(t);
      used += box.mainGap + base;
    }
  }
  return lines;
}

// Sizes are truncated before they are checked against a limit; CSS checks the exact share. The two agree
// unless a limited child's exact share falls within a pixel of its limit.
function shareNearALimit(box) {
  const length = box.direction >= 2 ? box.height : box.width;
  return linesOf(box).some((line) => {
    let free = length - box.mainGap * (line.length - 1);
    let grow = 0;
    let shrink = 0;
    for (const t of line) {
      const { base } = mainOf(box, t);
      free -= base;
      grow += t.grow;
      shrink += base * t.shrink;
    }
    return line.some((t) => {
      const { min, max, base } = mainOf(box, t);
      let exact = base;
      if (free > 0 && grow > 0) exact = base + (t.grow * free) / grow;
      else if (free < 0 && shrink > 0) exact = base + (base * t.shrink * free) / shrink;
      return Math.abs(exact - max) < 1 || Math.abs(exact - min) < 1;
    });
  });
}

// Whether a box is left out of the comparison, for the reasons above.
function leftOut(box) {
  if (shareNearALimit(box)) return true;
  if (!box.wrap) return false;
  if (linesOf(box).length < 2) return true;
  const spread = box.alignContent === 4 || box.alignContent === 5;
  return spread && box.items.some((t) => t.alignSelf === 1 || (t.alignSelf === 0 && box.alignItems === 0));
}

const integral = (v) => Math.abs(v - Math.round(v)) < 1e-6;
const inside = (box, [x, y, w, h]) => x >= 0 && y >= 0 && x + w <= box.width && y + h <= box.height;

const config = Yoga.Config.create();
config.setPointScaleFactor(0);
const cases = [];
let drawn = 0;
while (cases.length < 3000 && drawn < 200000) {
  drawn++;
  const box = randomBox();
  if (leftOut(box)) continue;
  const want = layOutWithYoga(box, config);
  if (!want.every((r) => r.every(integral) && inside(box, r))) continue;
  cases.push({ box, want });
}

const lines = cases.map(({ box }) =>
  [box.direction, box.wrap, box.justify, box.alignItems, box.alignContent, box.width, box.height, box.mainGap, box.crossGap,
   box.items.length, ...box.items.flatMap((t) => [t.prefW, t.prefH, t.minW, t.maxW, t.minH, t.maxH, t.grow, t.shrink, t.basis, t.alignSelf])]
    .join(' '));
const ours = execFileSync(tool, ['flex'], { input: lines.join('\n') + '\n', encoding: 'utf8', maxBuffer: 1 << 28 })
  .trim().split('\n').map((line) => line.split(' ').map(Number));

const tally = new Tally('flex box against yoga');
tally.check(ours.length === cases.length, () => `${ours.length} answers for ${cases.length} boxes`);
const counts = { wrap: 0, column: 0 };
cases.forEach(({ box, want }, i) => {
  counts.wrap += box.wrap;
  counts.column += box.direction >= 2;
  const got = ours[i] ?? [];
  const bad = want.findIndex((r, k) => r.some((v, j) => !(Math.abs(got[4 * k + j] - v) <= 0.5)));
  tally.check(bad < 0, () => `box ${lines[i]}: child ${bad} at ${got.slice(4 * bad, 4 * bad + 4)}, yoga ${want[bad]}`);
});
console.log(`${cases.length} boxes compared of ${drawn} drawn (${counts.wrap} wrapping, ${counts.column} columns)`);
process.exit(tally.finish() ? 0 : 1);
