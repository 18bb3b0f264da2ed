// The drawing as hostsim sends it (see scene_payload in hostsim/formats/drawing.h):
// typed arrays over one binary payload, read once a drawing, and each object's
// box worked out here for the spatial index.
//
// A part that is not flat comes with each point's depth, and is turned in 3D
// here (project): its points, exact pieces and marks are projected
// orthographically onto the picture's plane for the view's rotation, and the
// rest of the page works on the projection as on a flat drawing. The top view
// is the drawing as sent, untouched.
//
// Coordinates stay 64-bit: the renderer maps them to device pixels in double
// before the canvas sees them, so a drawing far from its origin, zoomed in a
// million times, is as crisp as at fit.

import { bezierSegments, pieceBox, pieceKinds } from './curves.js';

function aligned(offset) { return (offset + 7) & ~7; }

export const identity = Object.freeze([1, 0, 0, 0, 1, 0, 0, 0, 1]);
export function isIdentity(r) { return r.every((v, k) => v === identity[k]); }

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
    indexOf: null,                    // tag to the object's index: indexOf.get(tag), undefined for none
    pointKind: header.kinds.indexOf('point'),
  };
  scene.depth = header.depth ? take(Float64Array, m) : null;
  scene.bodies = header.bodies ? take(Uint32Array, n) : null;
  const faces = header.faces || 0;
  scene.faceCount = faces;
  if (faces) {
    scene.faceBody = take(Uint32Array, faces);
    scene.faceLoops = take(Uint32Array, faces + 1);
    scene.loopEdges = take(Uint32Array, scene.faceLoops[faces] + 1);
    scene.loopItems = take(Uint32Array, scene.loopEdges[scene.faceLoops[faces]]);
  }
  const pieces = header.pieces || 0;
  if (pieces) {
    scene.objectPieces = take(Uint32Array, n + 1);
    scene.pieceKinds = take(Uint8Array, pieces);
    scene.pieceFirst = take(Uint32Array, pieces + 1);
    scene.numbers = take(Float64Array, scene.pieceFirst[pieces]);
    scene.beziers = new Array(pieces).fill(null);
    for (let k = 0; k < pieces; k++) {
      if (scene.pieceKinds[k] === pieceKinds.spline) scene.beziers[k] = bezierSegments(scene.numbers, scene.pieceFirst[k]);
    }
  } else {
    scene.objectPieces = null;
  }
  // What is drawn: the projection for the view's rotation (the drawing as sent, in the top view).
  scene.xy0 = scene.xy;
  scene.shownNumbers = scene.numbers;
  scene.shownBeziers = scene.beziers;
  scene.rotation = identity;
  for (const pass of header.passes) {
    pass.sent = { starts: pass.starts, numbers: pass.numbers, gap: pass.gap, rings: pass.rings };
  }
  scene.indexOf = tagIndex(scene.tags);
  computeBoxes(scene);
  return scene;
}

// Tag to index over `tags`: a flat table where the tags are dense enough (a
// part's tags, a drawing's numbers and most handles are), else a Map. A Map of
// 10^6 tags takes V8 about 100 ms to fill; the table a few.
export function tagIndex(tags) {
  let top = 0;
  for (let i = 0; i < tags.length; i++) if (tags[i] > top) top = tags[i];
  if (top > 4 * tags.length + 65536) {
    const map = new Map();
    for (let i = 0; i < tags.length; i++) map.set(tags[i], i);
    return map;
  }
  const table = new Int32Array(top + 1).fill(-1);
  for (let i = 0; i < tags.length; i++) table[tags[i]] = i;
  return {
    get(tag) {
      const i = tag >= 0 && tag <= top ? table[tag] : -1;
      return i >= 0 ? i : undefined;
    },
  };
}

// Whether object i is drawn from exact pieces rather than its points.
export function hasPieces(scene, i) {
  return scene.objectPieces !== null && scene.objectPieces[i + 1] > scene.objectPieces[i];
}

// Each object's box, in the projection shown: its points', and its exact pieces' where it has them.
function computeBoxes(scene) {
  const { first, xy, boxes, count: n } = scene;
  const box = new Float64Array(4);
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
    if (hasPieces(scene, i)) {
      box[0] = x0; box[1] = y0; box[2] = x1; box[3] = y1;
      for (let k = scene.objectPieces[i]; k < scene.objectPieces[i + 1]; k++) pieceBox(scene, k, box);
      x0 = box[0]; y0 = box[1]; x1 = box[2]; y1 = box[3];
    }
    boxes[4 * i] = x0; boxes[4 * i + 1] = y0; boxes[4 * i + 2] = x1; boxes[4 * i + 3] = y1;
  }
}

// The picture point (x, y) with depth z, as the rotation `r` shows it (rows: the
// screen's right, its up and towards the viewer, in the part's axes), about the
// picture's middle.
export function projector(scene, r = scene.rotation) {
  const cx = scene.header.width / 2, cy = scene.header.height / 2;
  return {
    x: (x, y, z) => cx + r[0] * (x - cx) + r[1] * (cy - y) + r[2] * z,
    y: (x, y, z) => cy - (r[3] * (x - cx) + r[4] * (cy - y) + r[5] * z),
    depth: (x, y, z) => r[6] * (x - cx) + r[7] * (cy - y) + r[8] * z,
    // A vector (picture units, y down) as it shows: x, y and depth.
    vx: (x, y, z) => r[0] * x - r[1] * y + r[2] * z,
    vy: (x, y, z) => -(r[3] * x - r[4] * y + r[5] * z),
    vz: (x, y, z) => r[6] * x - r[7] * y + r[8] * z,
  };
}

// Shows the scene as rotation `r` sees it: its points, pieces, marks and boxes projected.
export function project(scene, r) {
  scene.rotation = r;
  const pass = scene.header.passes;
  if (isIdentity(r)) {
    scene.xy = scene.xy0;
    scene.shownNumbers = scene.numbers;
    scene.shownBeziers = scene.beziers;
    for (const p of pass) Object.assign(p, p.sent);
    computeBoxes(scene);
    return;
  }
  const P = projector(scene, r), z = scene.depth;
  const m = scene.xy0.length / 2, xy0 = scene.xy0;
  const xy = scene.xy === scene.xy0 ? new Float64Array(2 * m) : scene.xy;
  for (let p = 0; p < m; p++) {
    const x = xy0[2 * p], y = xy0[2 * p + 1], d = z ? z[p] : 0;
    xy[2 * p] = P.x(x, y, d);
    xy[2 * p + 1] = P.y(x, y, d);
  }
  scene.xy = xy;
  if (scene.objectPieces) {
    const src = scene.numbers;
    const out = scene.shownNumbers === scene.numbers ? new Float64Array(src.length) : scene.shownNumbers;
    const point = (at) => {
      const x = src[at], y = src[at + 1], d = src[at + 2];
      out[at] = P.x(x, y, d); out[at + 1] = P.y(x, y, d); out[at + 2] = P.depth(x, y, d);
    };
    const vector = (at) => {
      const x = src[at], y = src[at + 1], d = src[at + 2];
      out[at] = P.vx(x, y, d); out[at + 1] = P.vy(x, y, d); out[at + 2] = P.vz(x, y, d);
    };
    const beziers = scene.shownBeziers === scene.beziers ? new Array(scene.beziers.length).fill(null) : scene.shownBeziers;
    for (let k = 0; k < scene.pieceKinds.length; k++) {
      const at = scene.pieceFirst[k], kind = scene.pieceKinds[k];
      if (kind === pieceKinds.line) {
        point(at); point(at + 3);
      } else if (kind === pieceKinds.spline) {
        const b = scene.beziers[k], s = b.segments;
        const shown = beziers[k] ? beziers[k].segments : new Float64Array(s.length);
        for (let q = 0; q < s.length; q += 4) {
          shown[q] = P.x(s[q], s[q + 1], s[q + 2]); shown[q + 1] = P.y(s[q], s[q + 1], s[q + 2]);
          shown[q + 2] = P.depth(s[q], s[q + 1], s[q + 2]); shown[q + 3] = s[q + 3];
        }
        beziers[k] = { degree: b.degree, segments: shown };
      } else {
        point(at); vector(at + 3); vector(at + 6);
        out[at + 9] = src[at + 9]; out[at + 10] = src[at + 10];
      }
    }
    scene.shownNumbers = out;
    scene.shownBeziers = beziers;
  }
  // The passes' marks, at the depths sent with them (0 where none was).
  const marks = (list, depths) => {
    const shown = new Array(list.length);
    for (let k = 0; k < list.length; k += 2) {
      const d = depths ? depths[k / 2] || 0 : 0;
      shown[k] = P.x(list[k], list[k + 1], d);
      shown[k + 1] = P.y(list[k], list[k + 1], d);
    }
    return shown;
  };
  for (const p of pass) {
    p.starts = marks(p.sent.starts, p.starts_z);
    p.numbers = marks(p.sent.numbers, p.numbers_z);
    p.gap = marks(p.sent.gap, p.gap_z);
    p.rings = marks(p.sent.rings, p.rings_z);
  }
  computeBoxes(scene);
}

// The object's kind and tag, with its layer and pass, as the tooltip and the hints name it.
export function describe(scene, i) {
  let text = `${scene.header.kinds[scene.kinds[i]]} ${scene.tags[i]}`;
  if (scene.bodies && scene.bodies[i]) text += ` · body ${scene.bodies[i]}`;
  if (scene.faceCount) {
    const faces = facesOf(scene, i);
    if (faces.length) text += ` · ${faces.length === 1 ? 'face' : 'faces'} ${faces.join(', ')}`;
  }
  if (scene.layers[i]) text += ` · layer ${scene.header.layers[scene.layers[i]]}`;
  if (scene.passes[i]) text += ` · joined in pass ${scene.passes[i]}`;
  return text;
}

// The numbers of the faces whose loops hold object i, in order (an index made once a drawing, in two flat arrays).
export function facesOf(scene, i) {
  if (!scene.edgeFaces) {
    const n = scene.count, starts = new Uint32Array(n + 1);
    const each = (visit) => {
      for (let f = 0; f < scene.faceCount; f++) {
        for (let e = scene.loopEdges[scene.faceLoops[f]]; e < scene.loopEdges[scene.faceLoops[f + 1]]; e++) visit(scene.loopItems[e], f + 1);
      }
    };
    each((o) => { starts[o + 1] += 1; });
    for (let k = 0; k < n; k++) starts[k + 1] += starts[k];
    const faces = new Uint32Array(starts[n]), fill = starts.slice(0, n);
    each((o, f) => { faces[fill[o]++] = f; });
    scene.edgeFaces = { starts, faces };
  }
  const { starts, faces } = scene.edgeFaces, out = [];
  for (let k = starts[i]; k < starts[i + 1]; k++) if (out[out.length - 1] !== faces[k]) out.push(faces[k]);
  return out;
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
