// The drawing as hostsim sends it (see scene_payload in hostsim/formats/drawing.h):
// typed arrays over one binary payload, read once a drawing, and each object's
// box worked out here for the spatial index.
//
// Coordinates stay 64-bit: the renderer maps them to device pixels in double
// before the canvas sees them, so a drawing far from its origin, zoomed in a
// million times, is as crisp as at fit.

function aligned(offset) { return (offset + 7) & ~7; }

// Reads the payload; throws with a reason when it is not one.
export function readScene(buffer) {
  const bytes = new Uint8Array(buffer);
  if (bytes.length < 8 || String.fromCharCode(...bytes.subarray(0, 4)) !== 'JCS1') {
    throw new Error('the drawing hostsim sent is not in the form this page reads');
  }
  const headerLength = new DataView(buffer).getUint32(4, true);
  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(8, 8 + headerLength)));
  const n = header.objects, m = header.points;
  let at = aligned(8 + headerLength);
  const take = (Type, count) => {
    const array = new Type(buffer, at, count);
    at = aligned(at + count * Type.BYTES_PER_ELEMENT);
    return array;
  };
  const scene = {
    header,
    count: n,
    tags: take(Uint32Array, n),
    first: take(Uint32Array, n + 1),
    kinds: take(Uint8Array, n),
    layers: take(Uint16Array, n),
    passes: take(Uint16Array, n),
    xy: take(Float64Array, 2 * m),
    boxes: new Float64Array(4 * n),   // min x, min y, max x, max y of each object
    indexOf: new Map(),               // tag to the object's index
    pointKind: header.kinds.indexOf('point'),
  };
  const { first, xy, boxes } = scene;
  for (let i = 0; i < n; i++) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (let p = first[i], end = first[i + 1]; p < end; p++) {
      const x = xy[2 * p], y = xy[2 * p + 1];
      if (!(Number.isFinite(x) && Number.isFinite(y))) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    boxes[4 * i] = x0; boxes[4 * i + 1] = y0; boxes[4 * i + 2] = x1; boxes[4 * i + 3] = y1;
    scene.indexOf.set(scene.tags[i], i);
  }
  return scene;
}

// The object's kind and tag, with its layer and pass, as the tooltip and the hints name it.
export function describe(scene, i) {
  let text = `${scene.header.kinds[scene.kinds[i]]} ${scene.tags[i]}`;
  if (scene.layers[i]) text += ` · layer ${scene.header.layers[scene.layers[i]]}`;
  if (scene.passes[i]) text += ` · joined in pass ${scene.passes[i]}`;
  return text;
}

// The squared distance from (x, y) to object i: to its nearest segment, or to its point.
export function distanceSquared(scene, i, x, y) {
  const { first, xy } = scene;
  let best = Infinity;
  const start = first[i], end = first[i + 1];
  if (end - start === 1) {
    const dx = xy[2 * start] - x, dy = xy[2 * start + 1] - y;
    return dx * dx + dy * dy;
  }
  for (let p = start + 1; p < end; p++) {
    const ax = xy[2 * p - 2], ay = xy[2 * p - 1], bx = xy[2 * p], by = xy[2 * p + 1];
    const ux = bx - ax, uy = by - ay, length = ux * ux + uy * uy;
    let t = length > 0 ? ((x - ax) * ux + (y - ay) * uy) / length : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const dx = ax + ux * t - x, dy = ay + uy * t - y, d = dx * dx + dy * dy;
    if (d < best) best = d;
  }
  return best;
}

// The point halfway along object i (by its points), in picture units.
export function middleOf(scene, i) {
  const { first, xy } = scene;
  const start = first[i], last = first[i + 1] - 1;
  const a = start + Math.floor((last - start) / 2), b = start + Math.ceil((last - start) / 2);
  return { x: (xy[2 * a] + xy[2 * b]) / 2, y: (xy[2 * a + 1] + xy[2 * b + 1]) / 2 };
}
