// The matching's costs for edit-distance's ted, shared by the comparison and its benchmark peer.
import ed from 'edit-distance';

const INF = 1e30;

// Roots, dock containers and central areas are never inserted or deleted.
const insertOrRemove = (n) => (n.kind <= 2 ? INF : n.cost);
const rename = (a, b) => {
  if (a.kind !== b.kind) return INF;
  switch (a.kind) {
    case 3: return Math.abs(a.position - b.position);
    case 5:
      if (a.identity !== b.identity) return INF;
      if (a.split !== 0 && b.split !== 0 && a.split !== b.split) return Math.max(a.weight, b.weight);
      return 0;
    case 6: return a.identity === b.identity ? 0 : INF;
    default: return 0;
  }
};
const children = (n) => n.children;

// ted's distance between two layout trees as windowsetdump writes them.
export const tedDistance = (a, b) => ed.ted(a, b, children, insertOrRemove, insertOrRemove, rename).distance;
