// The box layout benchmark's peer: yoga-layout lays out a flex tree of nested rows and columns (fan-out
// 10, depth 4, 10 000 leaves) after the root's width changes, as the C++ benchmark does with nested box
// layouts. Prints {"yoga": microseconds per layout}.
import Yoga, { Direction, FlexDirection } from 'yoga-layout';

function build(depth, axis) {
  const node = Yoga.Node.create();
  node.setFlexDirection(axis === 0 ? FlexDirection.Row : FlexDirection.Column);
  node.setFlexGrow(1);
  node.setFlexShrink(1);
  node.setGap(0, 2); // Gutter.Column
  node.setGap(1, 2); // Gutter.Row
  if (depth === 0) {
    node.setWidth(20);
    node.setHeight(10);
    return node;
  }
  for (let i = 0; i < 10; i++) node.insertChild(build(depth - 1, 1 - axis), i);
  return node;
}

const root = build(4, 0);
const widths = [1900, 1700];
for (let warm = 0; warm < 20; warm++) root.calculateLayout(widths[warm % 2], 1000, Direction.LTR);
let runs = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 1.0) {
  root.calculateLayout(widths[runs % 2], 1000, Direction.LTR);
  runs++;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
}
console.log(JSON.stringify({ yoga: (elapsed * 1e6) / runs }));
