// The faces of a part's solid bodies: where each lies on the screen, which one
// is under the pointer, and their list beside the drawing.
//
// A face is the area inside its outer loop and outside its holes (even-odd),
// its loops made of its edges' points, each edge turned to follow on from the
// last. A planar face is exactly that, projected, and its depth under the
// pointer is that of its plane; a face seen edge on has no area and is never
// under the pointer. A curved face (a cylinder, a fillet, a freeform face) is
// taken as the area its boundary encloses on the screen, at the depth of the
// plane that best fits its boundary: right for most views of most faces, but a
// curved face seen along its axis (a cylinder end on) encloses no area and is
// picked from another view or from the list. Of the faces under the pointer
// the one nearest the viewer is taken.

import { projector } from './scene.js';

const $ = (id) => document.getElementById(id);
const listed = 200;  // faces named in the list; the rest are counted

// Each face's loops as closed polygons of picture points (x, y, z), and its plane (a unit normal n, with n . p = d).
function facePolygons(scene) {
  if (scene.facePolygons) return scene.facePolygons;
  const { first, xy0, depth } = scene;
  const pointOf = (p) => [xy0[2 * p], xy0[2 * p + 1], depth ? depth[p] : 0];
  const polygons = [];
  for (let f = 0; f < scene.faceCount; f++) {
    const loops = [];
    for (let l = scene.faceLoops[f]; l < scene.faceLoops[f + 1]; l++) {
      const ring = [];
      let last = null;
      const edges = [];
      for (let e = scene.loopEdges[l]; e < scene.loopEdges[l + 1]; e++) edges.push(scene.loopItems[e]);
      edges.forEach((o, k) => {
        const a = first[o], b = first[o + 1] - 1;
        let forward = true;
        const d2 = (p, q) => (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2;
        if (last) {
          forward = d2(pointOf(a), last) <= d2(pointOf(b), last);
        } else if (edges.length > 1) {
          // The first edge runs towards the second.
          const n = edges[1], na = pointOf(first[n]), nb = pointOf(first[n + 1] - 1);
          const end = pointOf(b), start = pointOf(a);
          forward = Math.min(d2(end, na), d2(end, nb)) <= Math.min(d2(start, na), d2(start, nb));
        }
        for (let j = 0; j <= b - a; j++) {
          const p = pointOf(forward ? a + j : b - j);
          if (j === 0 && k > 0) continue;
          ring.push(p);
        }
        last = ring[ring.length - 1];
      });
      loops.push(ring);
    }
    polygons.push({ loops, plane: planeOf(loops[0]) });
  }
  scene.facePolygons = polygons;
  return polygons;
}

// Newell's normal of the ring, and the offset of the plane through its middle.
function planeOf(ring) {
  let nx = 0, ny = 0, nz = 0, mx = 0, my = 0, mz = 0;
  for (let k = 0; k < ring.length; k++) {
    const a = ring[k], b = ring[(k + 1) % ring.length];
    nx += (a[1] - b[1]) * (a[2] + b[2]);
    ny += (a[2] - b[2]) * (a[0] + b[0]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
    mx += a[0]; my += a[1]; mz += a[2];
  }
  const l = Math.hypot(nx, ny, nz) || 1, c = ring.length || 1;
  return { n: [nx / l, ny / l, nz / l], m: [mx / c, my / c, mz / c] };
}

// The faces as the view's rotation shows them: each loop's screen polygon (picture units) and its box.
function shownFaces(scene) {
  if (scene.shownFaces && scene.shownFaces.rotation === scene.rotation) return scene.shownFaces;
  const P = projector(scene);
  const faces = facePolygons(scene).map(({ loops, plane }) => {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const rings = loops.map((ring) => {
      const flat = new Float64Array(2 * ring.length);
      ring.forEach(([x, y, z], k) => {
        const sx = P.x(x, y, z), sy = P.y(x, y, z);
        flat[2 * k] = sx; flat[2 * k + 1] = sy;
        if (sx < x0) x0 = sx;
        if (sx > x1) x1 = sx;
        if (sy < y0) y0 = sy;
        if (sy > y1) y1 = sy;
      });
      return flat;
    });
    // The plane on the screen (x right, y down, depth towards the viewer): its normal as the view turns it,
    // through its middle; edge on when the normal lies in the screen.
    const [x, y, z] = plane.m;
    const n = [P.vx(...plane.n), P.vy(...plane.n), P.vz(...plane.n)];
    const onEdge = Math.abs(n[2]) < 1e-3;
    return { rings, box: [x0, y0, x1, y1], mx: P.x(x, y, z), my: P.y(x, y, z), md: P.depth(x, y, z), n, onEdge };
  });
  faces.rotation = scene.rotation;
  scene.shownFaces = faces;
  return faces;
}

function inside(rings, x, y) {
  let odd = false;
  for (const r of rings) {
    for (let k = 0, j = r.length / 2 - 1; k < r.length / 2; j = k++) {
      const ax = r[2 * k], ay = r[2 * k + 1], bx = r[2 * j], by = r[2 * j + 1];
      if ((ay > y) !== (by > y) && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) odd = !odd;
    }
  }
  return odd;
}

// The face (its index, from 0) under the picture point (x, y) of the view shown, nearest the viewer; -1 for none.
export function faceAt(scene, x, y) {
  if (!scene.faceCount) return -1;
  let best = -1, bestDepth = -Infinity;
  shownFaces(scene).forEach((f, k) => {
    if (f.onEdge || x < f.box[0] || x > f.box[2] || y < f.box[1] || y > f.box[3]) return;
    if (!inside(f.rings, x, y)) return;
    const d = f.md - (f.n[0] * (x - f.mx) + f.n[1] * (y - f.my)) / f.n[2];
    if (d > bestDepth) best = k, bestDepth = d;
  });
  return best;
}

// Face f's edges (object indices): its outer loop's, or every loop's, in loop order, each once.
export function faceEdges(scene, f, everyLoop = false) {
  const out = [], seen = new Set();
  const last = everyLoop ? scene.faceLoops[f + 1] : scene.faceLoops[f] + 1;
  for (let l = scene.faceLoops[f]; l < last; l++) {
    for (let e = scene.loopEdges[l]; e < scene.loopEdges[l + 1]; e++) {
      const o = scene.loopItems[e];
      if (!seen.has(o)) seen.add(o), out.push(o);
    }
  }
  return out;
}

export function describeFace(scene, f) {
  const loops = scene.faceLoops[f + 1] - scene.faceLoops[f];
  const outer = scene.loopEdges[scene.faceLoops[f] + 1] - scene.loopEdges[scene.faceLoops[f]];
  let text = `face ${f + 1} · body ${scene.faceBody[f]} · ${outer} ${outer === 1 ? 'edge' : 'edges'}`;
  if (loops > 1) text += `, ${loops - 1} ${loops === 2 ? 'hole' : 'holes'}`;
  return text;
}

// Face f shaded on `ctx` (device mapping t), its outer loop's edges drawn over it by strokeEdges.
export function shadeFace(ctx, scene, f, t, colour) {
  const shown = shownFaces(scene)[f];
  if (!shown) return;
  const path = new Path2D();
  for (const r of shown.rings) {
    for (let k = 0; k < r.length; k += 2) {
      const x = r[k] * t.k + t.ox, y = r[k + 1] * t.k + t.oy;
      if (k === 0) path.moveTo(x, y);
      else path.lineTo(x, y);
    }
    path.closePath();
  }
  ctx.globalAlpha = 0.18;
  ctx.fillStyle = colour;
  ctx.fill(path, 'evenodd');
  ctx.globalAlpha = 1;
}

// The list of faces beside the drawing: hovering one shows it, clicking it picks its loop (Shift: every loop).
export function renderFaceList(scene, { pick, show }) {
  const card = $('faces-card'), list = $('face-list');
  card.hidden = !scene || !scene.faceCount;
  list.replaceChildren();
  if (card.hidden) return;
  $('face-count').textContent = String(scene.faceCount);
  for (let f = 0; f < Math.min(scene.faceCount, listed); f++) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = describeFace(scene, f);
    button.addEventListener('click', (event) => pick(f, event.shiftKey));
    button.addEventListener('pointerenter', () => show(f));
    button.addEventListener('pointerleave', () => show(-1));
    item.appendChild(button);
    list.appendChild(item);
  }
  if (scene.faceCount > listed) {
    const more = document.createElement('li');
    more.className = 'more';
    more.textContent = `and ${scene.faceCount - listed} more`;
    list.appendChild(more);
  }
}
