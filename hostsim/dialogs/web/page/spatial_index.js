// A uniform grid over the objects' boxes: which objects may lie near a point
// or inside a window, without looking at every object.
//
// A grid rather than an R-tree: the objects of a drawing are many and of much
// the same size, so cells of about one object each keep a query to the few
// cells it covers, and the grid is built in two passes over flat arrays (a
// count, then a fill), a few milliseconds for 100 000 objects. An object that
// would cover very many cells (a long line across the part) is kept in a short
// list that every query looks at instead.

const maxCells = 1 << 20;
const maxCellsAnObject = 64;

export class GridIndex {
  constructor(boxes, count) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (let i = 0; i < count; i++) {
      if (!(boxes[4 * i] <= boxes[4 * i + 2])) continue;
      x0 = Math.min(x0, boxes[4 * i]); y0 = Math.min(y0, boxes[4 * i + 1]);
      x1 = Math.max(x1, boxes[4 * i + 2]); y1 = Math.max(y1, boxes[4 * i + 3]);
    }
    if (!(x0 <= x1)) x0 = y0 = 0, x1 = y1 = 1;
    const w = Math.max(x1 - x0, 1e-9), h = Math.max(y1 - y0, 1e-9);
    const cells = Math.min(maxCells, Math.max(1, count));
    const side = Math.sqrt((w * h) / cells) || 1;
    this.columns = Math.max(1, Math.min(4096, Math.ceil(w / side)));
    this.rows = Math.max(1, Math.min(4096, Math.ceil(h / side)));
    this.x0 = x0; this.y0 = y0;
    this.cellW = w / this.columns; this.cellH = h / this.rows;
    this.boxes = boxes;
    this.count = count;
    this.stamps = new Uint32Array(count);
    this.stamp = 0;

    const starts = new Uint32Array(this.columns * this.rows + 1);
    const large = [];
    const span = new Int32Array(4 * count);
    for (let i = 0; i < count; i++) {
      if (!(boxes[4 * i] <= boxes[4 * i + 2])) { span[4 * i] = -1; continue; }  // no finite point
      const c0 = this.column(boxes[4 * i]), r0 = this.row(boxes[4 * i + 1]);
      const c1 = this.column(boxes[4 * i + 2]), r1 = this.row(boxes[4 * i + 3]);
      if ((c1 - c0 + 1) * (r1 - r0 + 1) > maxCellsAnObject) { large.push(i); span[4 * i] = -1; continue; }
      span[4 * i] = c0; span[4 * i + 1] = r0; span[4 * i + 2] = c1; span[4 * i + 3] = r1;
      for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) starts[r * this.columns + c + 1] += 1;
    }
    for (let k = 1; k < starts.length; k++) starts[k] += starts[k - 1];
    const items = new Uint32Array(starts[starts.length - 1]);
    const fill = starts.slice(0, -1);
    for (let i = 0; i < count; i++) {
      if (span[4 * i] < 0) continue;
      for (let r = span[4 * i + 1]; r <= span[4 * i + 3]; r++) {
        for (let c = span[4 * i]; c <= span[4 * i + 2]; c++) items[fill[r * this.columns + c]++] = i;
      }
    }
    this.starts = starts;
    this.items = items;
    this.large = Uint32Array.from(large);
  }

  column(x) { return Math.max(0, Math.min(this.columns - 1, Math.floor((x - this.x0) / this.cellW))); }
  row(y) { return Math.max(0, Math.min(this.rows - 1, Math.floor((y - this.y0) / this.cellH))); }

  // Calls visit(i) once for every object whose box meets the rectangle.
  query(x0, y0, x1, y1, visit) {
    const boxes = this.boxes;
    if (++this.stamp === 0xffffffff) { this.stamps.fill(0); this.stamp = 1; }
    const stamp = this.stamp, stamps = this.stamps;
    const meets = (i) => boxes[4 * i] <= x1 && boxes[4 * i + 2] >= x0 && boxes[4 * i + 1] <= y1 && boxes[4 * i + 3] >= y0;
    for (const i of this.large) if (meets(i)) visit(i);
    if (x1 < this.x0 || y1 < this.y0 || x0 > this.x0 + this.cellW * this.columns || y0 > this.y0 + this.cellH * this.rows) return;
    const c0 = this.column(x0), c1 = this.column(x1), r0 = this.row(y0), r1 = this.row(y1);
    for (let r = r0; r <= r1; r++) {
      for (let c = c0; c <= c1; c++) {
        const cell = r * this.columns + c;
        for (let k = this.starts[cell], end = this.starts[cell + 1]; k < end; k++) {
          const i = this.items[k];
          if (stamps[i] === stamp) continue;
          stamps[i] = stamp;
          if (meets(i)) visit(i);
        }
      }
    }
  }

  // Every object whose box lies wholly inside the rectangle.
  inside(x0, y0, x1, y1) {
    const found = [], boxes = this.boxes;
    this.query(x0, y0, x1, y1, (i) => {
      if (boxes[4 * i] >= x0 && boxes[4 * i + 1] >= y0 && boxes[4 * i + 2] <= x1 && boxes[4 * i + 3] <= y1) found.push(i);
    });
    return found;
  }
}
