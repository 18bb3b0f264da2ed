// Curves drawn as curves at any zoom: the exact pieces hostsim sends for an
// object that is not straight (an arc, a circle, an ellipse arc, a spline),
// turned into segments for the view as it is, in device pixels, each within a
// quarter of a pixel of the true curve.
//
// Tessellated here per view rather than drawn with the canvas's own arc() and
// bezierCurveTo(): those take float32 coordinates, and zoomed in a million
// times on a large arc the centre lies millions of pixels away, where float32
// is off by whole pixels; here every number stays a double until it is on the
// screen. The count of segments comes from the radius on the screen (a small
// circle at fit is a few segments, as cheap as its points were), and where a
// curve would need very many, the parts of it that lie off the screen are
// passed over with one chord each, so a deep zoom costs what is in view.
//
// Pieces as the payload holds them (see drawn_piece in hostsim/formats/drawing.h),
// in picture units: a line its two ends; an arc or ellipse its centre, its two
// axes (x, y, z each) and two parameters; a spline its degree, control count,
// knots, control points (x, y, z) and weights. A spline is cut into rational
// Bezier segments once, when the drawing is read; each is drawn by halving it
// until it is flat, and its control polygon bounds it (positive weights).

export const pieceKinds = { line: 0, arc: 1, ellipse: 2, spline: 3 };

const tolerance = 0.25;     // device pixels between a segment and the curve
const uniformUpTo = 512;    // segments an arc takes without looking at what is in view
const deepest = 40;         // halvings at most

// A spline's rational Bezier segments: {degree, segments: Float64Array of (degree + 1) x (x, y, z, w) each,
// the points not yet multiplied by their weights}, from its knots and control points by blossoming.
export function bezierSegments(numbers, at) {
  const p = numbers[at], count = numbers[at + 1];
  const knots = numbers.subarray(at + 2, at + 2 + count + p + 1);
  const control = at + 2 + count + p + 1, weights = control + 3 * count;
  const homogeneous = new Float64Array(4 * count);
  for (let k = 0; k < count; k++) {
    const w = numbers[weights + k];
    homogeneous[4 * k] = numbers[control + 3 * k] * w;
    homogeneous[4 * k + 1] = numbers[control + 3 * k + 1] * w;
    homogeneous[4 * k + 2] = numbers[control + 3 * k + 2] * w;
    homogeneous[4 * k + 3] = w;
  }
  const spans = [];
  const d = new Float64Array(4 * (p + 1));
  for (let i = p; i < count; i++) {
    const a = knots[i], b = knots[i + 1];
    if (!(b > a)) continue;
    const segment = new Float64Array(4 * (p + 1));
    for (let j = 0; j <= p; j++) {
      // The blossom at (a, ..., a, b, ..., b), j times b, by de Boor's steps with those arguments.
      for (let k = 0; k <= p; k++) for (let c = 0; c < 4; c++) d[4 * k + c] = homogeneous[4 * (i - p + k) + c];
      for (let r = 1; r <= p; r++) {
        const u = r <= p - j ? a : b;
        for (let k = p; k >= r; k--) {
          const lo = knots[i - p + k], hi = knots[i + 1 + k - r];
          const alpha = hi > lo ? (u - lo) / (hi - lo) : 0;
          for (let c = 0; c < 4; c++) d[4 * k + c] = (1 - alpha) * d[4 * (k - 1) + c] + alpha * d[4 * k + c];
        }
      }
      for (let c = 0; c < 4; c++) segment[4 * j + c] = d[4 * p + c];
      const w = segment[4 * j + 3];
      if (w !== 0) for (let c = 0; c < 3; c++) segment[4 * j + c] /= w;
    }
    spans.push(segment);
  }
  const segments = new Float64Array(spans.length * 4 * (p + 1));
  spans.forEach((s, k) => segments.set(s, k * 4 * (p + 1)));
  return { degree: p, segments };
}

// The box (picture units, as projected) of piece `k`: exact for a line or arc, the control polygon's for a spline.
export function pieceBox(scene, k, box) {
  const kind = scene.pieceKinds[k], at = scene.pieceFirst[k], n = scene.shownNumbers;
  const take = (x, y) => {
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
  };
  if (kind === pieceKinds.line) {
    take(n[at], n[at + 1]);
    take(n[at + 3], n[at + 4]);
  } else if (kind === pieceKinds.spline) {
    const { degree, segments } = scene.shownBeziers[k];
    for (let q = 0; q < segments.length; q += 4) take(segments[q], segments[q + 1]);
    if (!degree) return;
  } else {
    const cx = n[at], cy = n[at + 1], ux = n[at + 3], uy = n[at + 4], vx = n[at + 6], vy = n[at + 7];
    const t0 = Math.min(n[at + 9], n[at + 10]), t1 = Math.max(n[at + 9], n[at + 10]);
    const point = (t) => take(cx + ux * Math.cos(t) + vx * Math.sin(t), cy + uy * Math.cos(t) + vy * Math.sin(t));
    point(t0);
    point(t1);
    // Where x and where y are at their extremes: tan t = v/u on each axis.
    for (const base of [Math.atan2(vx, ux), Math.atan2(vy, uy)]) {
      for (let m = Math.ceil((t0 - base) / Math.PI); base + m * Math.PI <= t1; m++) point(base + m * Math.PI);
    }
  }
}

// Adds piece `k` to `path` (anything with lineTo; the curve's start is drawn
// already) in device pixels by `t` ({k, ox, oy}), fine within `clip` ({x0, y0, x1, y1},
// device pixels) and coarse outside it. Returns the segments added.
export function tracePiece(scene, k, path, t, clip) {
  const kind = scene.pieceKinds[k], at = scene.pieceFirst[k], n = scene.shownNumbers;
  if (kind === pieceKinds.line) {
    path.lineTo(n[at + 3] * t.k + t.ox, n[at + 4] * t.k + t.oy);
    return 1;
  }
  if (kind === pieceKinds.spline) return traceBeziers(scene.shownBeziers[k], path, t, clip);
  const cx = n[at] * t.k + t.ox, cy = n[at + 1] * t.k + t.oy;
  const ux = n[at + 3] * t.k, uy = n[at + 4] * t.k, vx = n[at + 6] * t.k, vy = n[at + 7] * t.k;
  const t0 = n[at + 9], t1 = n[at + 10];
  const radius = Math.sqrt(ux * ux + uy * uy + vx * vx + vy * vy);  // at least the largest semi-axis
  const step = radius > tolerance ? 2 * Math.acos(1 - tolerance / radius) : Math.PI;
  const sweep = Math.abs(t1 - t0);
  const count = Math.max(1, Math.ceil(sweep / step));
  if (count <= uniformUpTo) {
    // The common case, kept free of allocation: a turn of the angle each segment.
    const d = (t1 - t0) / count, cd = Math.cos(d), sd = Math.sin(d);
    let c = Math.cos(t0), s = Math.sin(t0);
    for (let j = 1; j < count; j++) {
      const c1 = c * cd - s * sd;
      s = s * cd + c * sd;
      c = c1;
      path.lineTo(cx + ux * c + vx * s, cy + uy * c + vy * s);
    }
    const ce = Math.cos(t1), se = Math.sin(t1);
    path.lineTo(cx + ux * ce + vx * se, cy + uy * ce + vy * se);
    return count;
  }
  // Very many: halve the sweep, passing over with one chord what lies wholly off the clip.
  const at_ = (a) => [cx + ux * Math.cos(a) + vx * Math.sin(a), cy + uy * Math.cos(a) + vy * Math.sin(a)];
  let added = 0;
  const half = (a, b, pa, pb, depth) => {
    const d = Math.abs(b - a);
    const sag = radius * (1 - Math.cos(Math.min(d, Math.PI) / 2)) + (d > Math.PI ? radius : 0);
    const off = Math.min(pa[0], pb[0]) - sag > clip.x1 || Math.max(pa[0], pb[0]) + sag < clip.x0 ||
      Math.min(pa[1], pb[1]) - sag > clip.y1 || Math.max(pa[1], pb[1]) + sag < clip.y0;
    if (off || d <= step || depth >= deepest) {
      path.lineTo(pb[0], pb[1]);
      added += 1;
      return;
    }
    const m = (a + b) / 2, pm = at_(m);
    half(a, m, pa, pm, depth + 1);
    half(m, b, pm, pb, depth + 1);
  };
  half(t0, t1, at_(t0), at_(t1), 0);
  return added;
}

// Rational Bezier segments as projected ({degree, segments} of (x, y, z, w) each point) into `path`.
function traceBeziers(beziers, path, t, clip) {
  const p = beziers.degree, s = beziers.segments, stride = 4 * (p + 1);
  let added = 0;
  if (p < 1) return 0;
  const pts = new Float64Array(3 * (p + 1));
  // Points (x, y in pixels, w), halved by de Casteljau in homogeneous form.
  const flat = (q) => {
    const ax = q[0], ay = q[1], bx = q[3 * p], by = q[3 * p + 1];
    const dx = bx - ax, dy = by - ay, l = Math.hypot(dx, dy);
    let worst = 0;
    for (let j = 1; j < p; j++) {
      const ex = q[3 * j] - ax, ey = q[3 * j + 1] - ay;
      const e = l > 0 ? Math.abs(ex * dy - ey * dx) / l : Math.hypot(ex, ey);
      if (e > worst) worst = e;
    }
    return worst <= tolerance;
  };
  const off = (q) => {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (let j = 0; j <= p; j++) {
      const x = q[3 * j], y = q[3 * j + 1];
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    return x0 > clip.x1 || x1 < clip.x0 || y0 > clip.y1 || y1 < clip.y0;
  };
  const split = (q, depth) => {
    if (depth >= deepest || off(q) || flat(q)) {
      path.lineTo(q[3 * p], q[3 * p + 1]);
      added += 1;
      return;
    }
    // Homogeneous (x w, y w, w) halves.
    const h = new Float64Array(3 * (p + 1));
    for (let j = 0; j <= p; j++) { h[3 * j] = q[3 * j] * q[3 * j + 2]; h[3 * j + 1] = q[3 * j + 1] * q[3 * j + 2]; h[3 * j + 2] = q[3 * j + 2]; }
    const left = new Float64Array(3 * (p + 1)), right = new Float64Array(3 * (p + 1));
    for (let r = 0; r <= p; r++) {
      for (let c = 0; c < 3; c++) { left[3 * r + c] = h[c]; right[3 * (p - r) + c] = h[3 * (p - r) + c]; }
      for (let j = 0; j < p - r; j++) for (let c = 0; c < 3; c++) h[3 * j + c] = (h[3 * j + c] + h[3 * (j + 1) + c]) / 2;
    }
    for (const half of [left, right]) {
      for (let j = 0; j <= p; j++) {
        const w = half[3 * j + 2];
        if (w !== 0) { half[3 * j] /= w; half[3 * j + 1] /= w; }
      }
    }
    split(left, depth + 1);
    split(right, depth + 1);
  };
  for (let at = 0; at < s.length; at += stride) {
    for (let j = 0; j <= p; j++) {
      pts[3 * j] = s[at + 4 * j] * t.k + t.ox;
      pts[3 * j + 1] = s[at + 4 * j + 1] * t.k + t.oy;
      pts[3 * j + 2] = s[at + 4 * j + 3];
    }
    split(pts.slice(), 0);
  }
  return added;
}

// The start of object i's first piece, projected (picture units), into `out` ({x, y}): where its path begins.
export function pieceStart(scene, i, out = { x: 0, y: 0 }) {
  const k = scene.objectPieces[i], at = scene.pieceFirst[k], n = scene.shownNumbers, kind = scene.pieceKinds[k];
  if (kind === pieceKinds.line) {
    out.x = n[at]; out.y = n[at + 1];
  } else if (kind === pieceKinds.spline) {
    const s = scene.shownBeziers[k].segments;
    out.x = s[0]; out.y = s[1];
  } else {
    const c = Math.cos(n[at + 9]), s = Math.sin(n[at + 9]);
    out.x = n[at] + n[at + 3] * c + n[at + 6] * s;
    out.y = n[at + 1] + n[at + 4] * c + n[at + 7] * s;
  }
  return out;
}

// The squared distance (picture units) from (x, y) to object i's exact pieces, seen at `k` pixels a unit:
// the pieces traced finely only about the point, within `reach` pixels.
export function piecesDistanceSquared(scene, i, x, y, k, reach) {
  const t = { k, ox: -x * k, oy: -y * k };
  const clip = { x0: -reach, y0: -reach, x1: reach, y1: reach };
  const start = pieceStart(scene, i);
  let lx = start.x * k + t.ox, ly = start.y * k + t.oy, best = lx * lx + ly * ly;
  const sink = {
    lineTo(px, py) {
      const ux = px - lx, uy = py - ly, l = ux * ux + uy * uy;
      let s = l > 0 ? -(lx * ux + ly * uy) / l : 0;
      s = s < 0 ? 0 : s > 1 ? 1 : s;
      const dx = lx + ux * s, dy = ly + uy * s, d = dx * dx + dy * dy;
      if (d < best) best = d;
      lx = px; ly = py;
    },
  };
  for (let p = scene.objectPieces[i], end = scene.objectPieces[i + 1]; p < end; p++) tracePiece(scene, p, sink, t, clip);
  return best / (k * k);
}
