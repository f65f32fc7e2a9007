// The flex box benchmark's peer: yoga-layout lays out a column of 100 wrapping rows of 99 growing children
// (10 000 nodes) after the root's width changes, as the C++ benchmark does with flex boxes. Prints
// {"yoga": microseconds per layout}.
import Yoga, { Direction, FlexDirection, Wrap } from 'yoga-layout';

const root = Yoga.Node.create();
root.setFlexDirection(FlexDirection.Column);
for (let r = 0; r < 100; r++) {
  const row = Yoga.Node.create();
  row.setFlexDirection(FlexDirection.Row);
  row.setFlexWrap(Wrap.Wrap);
  row.setFlexShrink(1);
  for (let i = 0; i < 99; i++) {
    const leaf = Yoga.Node.create();
    leaf.setWidth(20);
    leaf.setHeight(10);
    leaf.setFlexGrow(1 + (i % 3));
    leaf.setFlexShrink(1);
    row.insertChild(leaf, i);
  }
  root.insertChild(row, r);
}

const widths = [1900, 1700];
for (let warm = 0; warm < 20; warm++) root.calculateLayout(widths[warm % 2], 4000, Direction.LTR);
let runs = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 1.0) {
  root.calculateLayout(widths[runs % 2], 4000, Direction.LTR);
  runs++;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
}
console.log(JSON.stringify({ yoga: (elapsed * 1e6) / runs }));
