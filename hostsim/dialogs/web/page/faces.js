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

// Every face's loops as closed polygons of picture points (x, y, z), all in one
// array (small typed arrays cost V8 a microsecond each, and a solid has tens of
// thousands of faces): ring l (a loop, numbered as the drawing numbers them) is
// points ringStart[l] to ringStart[l + 1]. Each face's plane: its unit normal
// and its middle, six numbers a face.
function facePolygons(scene) {
  if (scene.facePolygons) return scene.facePolygons;
  const { first, xy0, depth, faceLoops, loopEdges, loopItems } = scene;
  const loops = faceLoops[scene.faceCount];
  const ringStart = new Uint32Array(loops + 1);
  for (let l = 0; l < loops; l++) {
    let size = 1;
    for (let e = loopEdges[l]; e < loopEdges[l + 1]; e++) size += first[loopItems[e] + 1] - first[loopItems[e]] - 1;
    ringStart[l + 1] = ringStart[l] + size;
  }
  const points = new Float64Array(3 * ringStart[loops]);
  const d2 = (p, q) => {
    const dx = xy0[2 * p] - xy0[2 * q], dy = xy0[2 * p + 1] - xy0[2 * q + 1], dz = depth ? depth[p] - depth[q] : 0;
    return dx * dx + dy * dy + dz * dz;
  };
  for (let l = 0; l < loops; l++) {
    const e0 = loopEdges[l], e1 = loopEdges[l + 1], end = 3 * ringStart[l + 1];
    let at = 3 * ringStart[l], last = -1;  // the point the ring has come to
    for (let e = e0; e < e1; e++) {
      const o = loopItems[e], a = first[o], b = first[o + 1] - 1;
      let forward = true;
      if (last >= 0) {
        forward = d2(a, last) <= d2(b, last);
      } else if (e1 - e0 > 1) {
        // The first edge runs towards the second.
        const n = loopItems[e0 + 1], na = first[n], nb = first[n + 1] - 1;
        forward = Math.min(d2(b, na), d2(b, nb)) <= Math.min(d2(a, na), d2(a, nb));
      }
      for (let j = e === e0 ? 0 : 1; j <= b - a && at < end; j++) {
        const p = forward ? a + j : b - j;
        points[at++] = xy0[2 * p]; points[at++] = xy0[2 * p + 1]; points[at++] = depth ? depth[p] : 0;
        last = p;
      }
    }
  }
  const planes = new Float64Array(6 * scene.faceCount);
  for (let f = 0; f < scene.faceCount; f++) planeOf(points, ringStart[faceLoops[f]], ringStart[faceLoops[f] + 1], planes, 6 * f);
  scene.facePolygons = { ringStart, points, planes };
  return scene.facePolygons;
}

// Newell's normal of the ring of points p0 to p1, and its middle, into out[at ...].
function planeOf(points, p0, p1, out, at) {
  let nx = 0, ny = 0, nz = 0, mx = 0, my = 0, mz = 0;
  const count = p1 - p0;
  for (let k = 0; k < count; k++) {
    const a = 3 * (p0 + k), b = 3 * (p0 + ((k + 1) % count));
    nx += (points[a + 1] - points[b + 1]) * (points[a + 2] + points[b + 2]);
    ny += (points[a + 2] - points[b + 2]) * (points[a] + points[b]);
    nz += (points[a] - points[b]) * (points[a + 1] + points[b + 1]);
    mx += points[a]; my += points[a + 1]; mz += points[a + 2];
  }
  const l = Math.hypot(nx, ny, nz) || 1, c = count || 1;
  out[at] = nx / l; out[at + 1] = ny / l; out[at + 2] = nz / l;
  out[at + 3] = mx / c; out[at + 4] = my / c; out[at + 5] = mz / c;
}

// The faces as the view's rotation shows them: every ring's screen points (picture units), each face's box,
// and its plane on the screen (x right, y down, depth towards the viewer): its normal as the view turns it,
// through its middle; a face is edge on when its normal lies in the screen.
function shownFaces(scene) {
  if (scene.shownFaces && scene.shownFaces.rotation === scene.rotation) return scene.shownFaces;
  const P = projector(scene);
  const { ringStart, points, planes } = facePolygons(scene);
  const count = scene.faceCount, shown = new Float64Array((2 * points.length) / 3);
  for (let p = 0, q = 0; p < points.length; p += 3, q += 2) {
    shown[q] = P.x(points[p], points[p + 1], points[p + 2]);
    shown[q + 1] = P.y(points[p], points[p + 1], points[p + 2]);
  }
  const boxes = new Float64Array(4 * count), screenPlanes = new Float64Array(6 * count);
  for (let f = 0; f < count; f++) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (let q = 2 * ringStart[scene.faceLoops[f]]; q < 2 * ringStart[scene.faceLoops[f + 1]]; q += 2) {
      const x = shown[q], y = shown[q + 1];
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    boxes[4 * f] = x0; boxes[4 * f + 1] = y0; boxes[4 * f + 2] = x1; boxes[4 * f + 3] = y1;
    const at = 6 * f, nx = planes[at], ny = planes[at + 1], nz = planes[at + 2];
    const mx = planes[at + 3], my = planes[at + 4], mz = planes[at + 5];
    screenPlanes[at] = P.vx(nx, ny, nz); screenPlanes[at + 1] = P.vy(nx, ny, nz); screenPlanes[at + 2] = P.vz(nx, ny, nz);
    screenPlanes[at + 3] = P.x(mx, my, mz); screenPlanes[at + 4] = P.y(mx, my, mz); screenPlanes[at + 5] = P.depth(mx, my, mz);
  }
  scene.shownFaces = { rotation: scene.rotation, ringStart, shown, boxes, planes: screenPlanes };
  return scene.shownFaces;
}

// Whether (x, y) is inside face f's loops, even-odd.
function inside(faces, scene, f, x, y) {
  const { ringStart, shown } = faces;
  let odd = false;
  for (let l = scene.faceLoops[f]; l < scene.faceLoops[f + 1]; l++) {
    const p0 = ringStart[l], p1 = ringStart[l + 1];
    for (let k = p0, j = p1 - 1; k < p1; j = k++) {
      const ax = shown[2 * k], ay = shown[2 * k + 1], bx = shown[2 * j], by = shown[2 * j + 1];
      if ((ay > y) !== (by > y) && x < ((bx - ax) * (y - ay)) / (by - ay) + ax) odd = !odd;
    }
  }
  return odd;
}

// The face (its index, from 0) under the picture point (x, y) of the view shown, nearest the viewer; -1 for none.
export function faceAt(scene, x, y) {
  if (!scene.faceCount) return -1;
  const faces = shownFaces(scene), { boxes, planes } = faces;
  let best = -1, bestDepth = -Infinity;
  for (let f = 0; f < scene.faceCount; f++) {
    if (x < boxes[4 * f] || x > boxes[4 * f + 2] || y < boxes[4 * f + 1] || y > boxes[4 * f + 3]) continue;
    const at = 6 * f;
    if (Math.abs(planes[at + 2]) < 1e-3) continue;  // edge on: no area
    if (!inside(faces, scene, f, x, y)) continue;
    const d = planes[at + 5] - (planes[at] * (x - planes[at + 3]) + planes[at + 1] * (y - planes[at + 4])) / planes[at + 2];
    if (d > bestDepth) best = f, bestDepth = d;
  }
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

// Face f shaded on `ctx` (device mapping t).
export function shadeFace(ctx, scene, f, t, colour) {
  const { ringStart, shown } = shownFaces(scene);
  const path = new Path2D();
  for (let l = scene.faceLoops[f]; l < scene.faceLoops[f + 1]; l++) {
    for (let p = ringStart[l]; p < ringStart[l + 1]; p++) {
      const x = shown[2 * p] * t.k + t.ox, y = shown[2 * p + 1] * t.k + t.oy;
      if (p === ringStart[l]) path.moveTo(x, y);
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
