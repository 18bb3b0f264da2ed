// The drawing on four stacked canvases: the part (redrawn when the view or the
// dialog's mask changes), the picked objects (when the picks change), the
// passes' marks over them (when the view changes), and the hovered object (in
// chain mode, its chain) with any markers over it (on every hover). A hover thus redraws one object, a
// pick the picks.
//
// Canvas 2D rather than WebGL: measured in the headless chromium the tests and
// the benchmark use (software raster either way), stroking 100 000 segments as
// one path per style takes a few milliseconds, and Canvas 2D draws round joins,
// dashes, rings and numbers with a halo as the SVG picture does, all of which
// WebGL would need shaders and triangulated lines for. Every coordinate is
// mapped to device pixels here, in double, so the canvas's own float32 never
// sees a large number: crisp at any zoom, sharp at any devicePixelRatio.
//
// Level of detail: an object smaller than a device pixel is one pixel written
// straight into the image; points of a curve closer than half a pixel to the
// last one drawn are skipped; with many segments in view, lines are stroked one
// device pixel wide (Skia's hairlines: 100 000 segments in 15 ms, where 1.25
// pixels take 110 ms); pass numbers that would overlap one drawn already are
// left out (the dots still mark each member). An object with exact curved
// pieces (a drawing's arcs, ellipses, splines) is traced from them for the
// zoom shown (curves.js), not from its points.
//
// A drawing that takes longer than a few milliseconds to draw follows a pan or
// zoom at once by moving and scaling the canvases it drew last (the
// compositor's work, well within a frame), and is drawn afresh, crisp, once
// the gesture pauses.

import { middleOf, hasPieces, projector, isIdentity } from './scene.js';
import { pieceStart, tracePiece } from './curves.js';
import { drawPassMarks, drawMarkers } from './marks.js';

export const colours = {
  object: '#80868b', pick: '#d01884', hover: '#000000', pickedHover: '#9c0f63', failed: '#d93025', paper: '#ffffff',
  face: '#1a73e8',
};

const dimmedAlpha = 0.28;
const hairlinesFrom = 4000;     // segments in view from which lines are stroked as hairlines
const slowDraw = 8;             // milliseconds: a drawing slower than this follows gestures by moving its canvases
const settle = 120;             // milliseconds without a view change before such a drawing is drawn afresh

// #rrggbb as the 32-bit pixel a little-endian ImageData holds, laid on white with `alpha`.
function pixelOf(colour, alpha) {
  const c = parseInt(colour.slice(1), 16);
  const mix = (v) => Math.round(255 - alpha * (255 - v));
  return (0xff << 24 | mix(c & 0xff) << 16 | mix((c >> 8) & 0xff) << 8 | mix(c >> 16)) >>> 0;
}

export class Renderer {
  constructor(stage) {
    this.stage = stage;
    this.layers = { base: stage.querySelector('#base'), picks: stage.querySelector('#picks'), marks: stage.querySelector('#marks'),
      top: stage.querySelector('#canvas') };
    this.scene = null;
    this.index = null;
    this.view = null;         // {x, y, w, h}: the part of the picture in view, fitted as SVG's "meet" fits
    this.fit = null;          // the whole picture
    this.dimmed = null;       // Uint8Array: 1 for an object the open dialog does not admit
    this.picked = [];         // indices of the objects drawn picked
    this.pickedMask = null;   // Uint8Array over the objects: 1 for each drawn picked
    this.hovered = -1;
    this.hoverChain = [];     // indices of the chain under the pointer in chain mode, drawn as the hovered object
    this.markers = [];        // over everything: see drawMarkers in marks.js
    this.pending = new Set();
    this.drawn = { numbers: 0, dots: 0, dashed: 0, rings: 0, gaps: 0, objects: 0, tiny: 0 };
    this.onViewChanged = () => {};
    this.drawnView = null;    // the view the canvases were last drawn for
    this.lastDrawMs = 0;      // how long the last full drawing of the part took
    this.lastFrameMs = 0;     // how long the page's work for the last frame took
    this.moved = false;       // the canvases are moved and scaled, to be drawn afresh
    this.segments = 0;        // segments stroked in the drawing under way
    this.image = null;
    new ResizeObserver(() => this.resize()).observe(stage);
    this.resize();
  }

  // ---- The view -----------------------------------------------------------------

  resize() {
    const dpr = window.devicePixelRatio || 1;
    const width = this.stage.clientWidth, height = this.stage.clientHeight;
    this.cssWidth = width; this.cssHeight = height; this.dpr = dpr;
    for (const canvas of Object.values(this.layers)) {
      canvas.width = Math.max(1, Math.round(width * dpr));
      canvas.height = Math.max(1, Math.round(height * dpr));
    }
    this.image = null;
    // What the canvas shows, in device pixels, with a little room: curves are traced finely only there.
    this.clip = { x0: -2, y0: -2, x1: this.layers.base.width + 2, y1: this.layers.base.height + 2 };
    this.start = { x: 0, y: 0 };
    this.redraw();
  }

  // CSS pixels for one picture unit, and where the view's corner lands.
  mapping() { return this.mappingOf(this.view); }

  mappingOf(v) {
    const k = Math.min(this.cssWidth / v.w, this.cssHeight / v.h);
    return { k, ox: (this.cssWidth - v.w * k) / 2, oy: (this.cssHeight - v.h * k) / 2 };
  }

  setFit(fit) { this.fit = { ...fit }; }

  setView(view) {
    if (this.fit) {
      // Far enough in for any detail, far enough out to find the part again.
      const w = Math.min(Math.max(view.w, this.fit.w * 1e-7), this.fit.w * 1e3);
      const f = w / view.w;
      view = { x: view.x + (view.w - w) / 2, y: view.y + (view.h - view.h * f) / 2, w, h: view.h * f };
    }
    const before = this.view && this.drawnView;
    this.view = { ...view };
    if (before && this.lastDrawMs > slowDraw) this.follow();
    else this.redraw();
    this.onViewChanged(this.view);
  }

  // Moves and scales the canvases as drawn for `drawnView` onto the view now; draws afresh once the view rests.
  follow() {
    const start = performance.now();
    const m0 = this.mappingOf(this.drawnView), m1 = this.mapping();
    const s = m1.k / m0.k;
    const tx = m1.ox - this.view.x * m1.k - s * (m0.ox - this.drawnView.x * m0.k);
    const ty = m1.oy - this.view.y * m1.k - s * (m0.oy - this.drawnView.y * m0.k);
    for (const canvas of Object.values(this.layers)) canvas.style.transform = `matrix(${s}, 0, 0, ${s}, ${tx}, ${ty})`;
    this.moved = true;
    clearTimeout(this.settling);
    this.settling = setTimeout(() => this.redraw(), settle);
    this.lastFrameMs = performance.now() - start;
  }

  // The picture point under a client position, and back.
  toPicture(clientX, clientY) {
    const r = this.stage.getBoundingClientRect(), m = this.mapping();
    return { x: this.view.x + (clientX - r.left - m.ox) / m.k, y: this.view.y + (clientY - r.top - m.oy) / m.k };
  }

  toClient(x, y) {
    const r = this.stage.getBoundingClientRect(), m = this.mapping();
    return { x: r.left + m.ox + (x - this.view.x) * m.k, y: r.top + m.oy + (y - this.view.y) * m.k };
  }

  pixelsPerUnit() { return this.view ? this.mapping().k : 1; }

  // The rectangle of the picture that the canvas shows (wider than the view on one axis).
  shown() {
    const m = this.mapping();
    const x0 = this.view.x - m.ox / m.k, y0 = this.view.y - m.oy / m.k;
    return { x0, y0, x1: x0 + this.cssWidth / m.k, y1: y0 + this.cssHeight / m.k };
  }

  // ---- What is drawn how ---------------------------------------------------------

  setScene(scene, index) {
    this.scene = scene;
    this.index = index;
    this.hovered = -1;
    this.redraw();
  }

  setDimmed(mask) { this.dimmed = mask; this.request('base'); }
  // The objects drawn picked: their indices, and a mask over all objects (1: picked) for the hover's colour.
  setPicked(indices, mask) {
    this.picked = indices;
    this.pickedMask = mask;
    this.request('picks');
    if (this.hoverChain.length) this.request('top');  // its colour says whether a click picks or unpicks it
  }
  setHovered(i) {
    if (i === this.hovered) return;
    this.hovered = i;
    this.request('top');
  }
  // The chain under the pointer in chain mode, drawn with the hovered object: its members' indices ([]: none).
  setHoverChain(indices) {
    if (!indices.length && !this.hoverChain.length) return;
    this.hoverChain = indices;
    this.request('top');
  }
  // Markers over the drawing (rings, dots, crosses) in picture units, e.g. a preview's free ends.
  setMarkers(markers) { this.markers = markers; this.request('top'); }

  redraw() { for (const layer of Object.keys(this.layers)) this.request(layer); }

  request(layer) {
    if (this.pending.size === 0) requestAnimationFrame(() => this.drawPending());
    this.pending.add(layer);
  }

  drawPending() {
    const layers = [...this.pending];
    this.pending.clear();
    if (!this.view) return;
    const start = performance.now();
    if (this.drawnView && (this.drawnView.x !== this.view.x || this.drawnView.y !== this.view.y ||
                           this.drawnView.w !== this.view.w || this.drawnView.h !== this.view.h)) {
      // The view moved since the canvases were drawn: every layer, and no transform left over.
      for (const layer of Object.keys(this.layers)) if (!layers.includes(layer)) layers.push(layer);
    }
    clearTimeout(this.settling);
    for (const canvas of Object.values(this.layers)) canvas.style.transform = '';
    this.moved = false;
    for (const layer of layers) this[`draw_${layer}`]();
    this.drawnView = { ...this.view };
    this.lastFrameMs = performance.now() - start;
    if (layers.includes('base')) this.lastDrawMs = this.lastFrameMs;
    if (layers.includes('base') && !this.quick) this.lastCrispMs = this.lastFrameMs;
  }

  // ---- Drawing ------------------------------------------------------------------

  // The device-pixel mapping of this frame.
  transform() {
    const m = this.mapping(), d = this.dpr;
    return { k: m.k * d, ox: m.ox * d - this.view.x * m.k * d, oy: m.oy * d - this.view.y * m.k * d, d };
  }

  // The objects that meet the canvas, in no order (one style's path looks the
  // same in any); null for every object, when the canvas shows most of the drawing.
  visible() {
    const s = this.scene;
    if (!s) return [];
    if (!this.index) return null;  // turning in 3D, or a drawing just read: the index is made once the view rests
    const r = this.shown(), f = this.index;
    const w = f.cellW * f.columns, h = f.cellH * f.rows;
    const shownW = Math.min(r.x1, f.x0 + w) - Math.max(r.x0, f.x0), shownH = Math.min(r.y1, f.y0 + h) - Math.max(r.y0, f.y0);
    if (shownW > 0 && shownH > 0 && shownW * shownH > 0.5 * w * h) return null;
    const found = [];
    this.index.query(r.x0, r.y0, r.x1, r.y1, (i) => found.push(i));
    return found;
  }

  // Adds object i to `path` in device pixels; false when it is below a pixel (then it is the pixel at x, y).
  trace(path, i, t, tiny) {
    const { first, xy, boxes } = this.scene;
    const start = first[i], end = first[i + 1];
    if ((boxes[4 * i + 2] - boxes[4 * i]) * t.k < 1 && (boxes[4 * i + 3] - boxes[4 * i + 1]) * t.k < 1) {
      if (tiny) tiny.x = boxes[4 * i] * t.k + t.ox, tiny.y = boxes[4 * i + 1] * t.k + t.oy;
      return false;
    }
    if (hasPieces(this.scene, i)) {
      // Curves as curves: the exact pieces, tessellated for this zoom, fine where the canvas shows them.
      const start = pieceStart(this.scene, i, this.start);
      path.moveTo(start.x * t.k + t.ox, start.y * t.k + t.oy);
      const { objectPieces } = this.scene;
      for (let k = objectPieces[i]; k < objectPieces[i + 1]; k++) this.segments += tracePiece(this.scene, k, path, t, this.clip);
      return true;
    }
    let lx = xy[2 * start] * t.k + t.ox, ly = xy[2 * start + 1] * t.k + t.oy;
    path.moveTo(lx, ly);
    this.segments += end - start - 1;
    for (let p = start + 1; p < end; p++) {
      const x = xy[2 * p] * t.k + t.ox, y = xy[2 * p + 1] * t.k + t.oy;
      if (p + 1 < end && Math.abs(x - lx) + Math.abs(y - ly) < 0.5) continue;
      path.lineTo(x, y);
      lx = x; ly = y;
    }
    return true;
  }

  context(layer) {
    const ctx = this.layers[layer].getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.globalAlpha = 1;
    ctx.setLineDash([]);
    return ctx;
  }

  draw_base() {
    const canvas = this.layers.base, ctx = this.context('base');
    const W = canvas.width, H = canvas.height;
    const s = this.scene;
    this.drawn.objects = this.drawn.tiny = 0;
    if (!s) {
      ctx.fillStyle = colours.paper;
      ctx.fillRect(0, 0, W, H);
      return;
    }
    const t = this.transform(), d = t.d;
    this.segments = 0;
    if (this.quick) { this.drawQuick(ctx, W, H, t); return; }
    const plain = new Path2D(), faint = new Path2D(), points = [], joined = new Map();
    const tinyPixels = [];
    const tiny = { x: 0, y: 0 };
    const r = this.shown(), boxes = s.boxes;
    const visit = (i) => {
      if (boxes[4 * i] > r.x1 || boxes[4 * i + 2] < r.x0 || boxes[4 * i + 1] > r.y1 || boxes[4 * i + 3] < r.y0) return;
      this.drawn.objects += 1;
      const dim = this.dimmed !== null && this.dimmed[i] === 1;
      if (s.kinds[i] === s.pointKind && !s.passes[i]) { points.push(i); return; }
      let path = dim ? faint : plain;
      if (s.passes[i]) {
        if (!joined.has(s.passes[i])) joined.set(s.passes[i], new Path2D());
        path = joined.get(s.passes[i]);
      }
      if (!this.trace(path, i, t, tiny)) {
        const x = Math.floor(tiny.x), y = Math.floor(tiny.y);
        if (x >= 0 && y >= 0 && x < W && y < H) tinyPixels.push(y * W + x, dim ? 1 : 0);
      }
    };
    const list = this.visible();
    if (list === null) for (let i = 0; i < s.count; i++) visit(i);
    else for (const i of list) visit(i);

    // The paper, with what is smaller than a pixel written into it as pixels.
    if (tinyPixels.length) {
      if (!this.image || this.image.width !== W || this.image.height !== H) this.image = ctx.createImageData(W, H);
      const words = new Uint32Array(this.image.data.buffer);
      words.fill(0xffffffff);
      const full = pixelOf(colours.object, 1), light = pixelOf(colours.object, dimmedAlpha);
      for (let k = 0; k < tinyPixels.length; k += 2) words[tinyPixels[k]] = tinyPixels[k + 1] ? light : full;
      ctx.putImageData(this.image, 0, 0);
      this.drawn.tiny = tinyPixels.length / 2;
    } else {
      ctx.fillStyle = colours.paper;
      ctx.fillRect(0, 0, W, H);
    }
    this.lastSegments = this.segments;
    ctx.strokeStyle = colours.object;
    ctx.lineWidth = this.segments > hairlinesFrom ? 1 : 1.25 * d;
    ctx.globalAlpha = dimmedAlpha;
    ctx.stroke(faint);
    ctx.globalAlpha = 1;
    ctx.stroke(plain);
    for (const i of points) {
      const x = s.xy[2 * s.first[i]] * t.k + t.ox, y = s.xy[2 * s.first[i] + 1] * t.k + t.oy;
      ctx.globalAlpha = this.dimmed !== null && this.dimmed[i] === 1 ? dimmedAlpha : 1;
      ctx.beginPath();
      ctx.arc(x, y, 3 * d, 0, 2 * Math.PI);
      ctx.fillStyle = colours.paper;
      ctx.fill();
      ctx.stroke();
    }
    ctx.globalAlpha = 0.55;
    ctx.lineWidth = 4 * d;
    const passes = s.header.passes;
    for (const [number, path] of joined) {
      ctx.strokeStyle = passes[number - 1] ? passes[number - 1].colour : colours.object;
      ctx.stroke(path);
    }
    ctx.globalAlpha = 1;
  }

  // The part as one-pixel lines written straight into the image, without
  // anti-aliasing, from the objects' points: what an orbit shows while it
  // turns a drawing too slow to stroke each frame (10^5 segments: Skia's
  // hairlines take 15 ms, these 2-4 ms); drawn crisp once the drag rests.
  drawQuick(ctx, W, H, t) {
    const s = this.scene, { first, xy, boxes } = s, r = this.shown();
    if (!this.image || this.image.width !== W || this.image.height !== H) this.image = ctx.createImageData(W, H);
    const words = new Uint32Array(this.image.data.buffer);
    words.fill(0xffffffff);
    const full = pixelOf(colours.object, 1), light = pixelOf(colours.object, dimmedAlpha);
    const passes = s.header.passes.map((p) => pixelOf(p.colour || colours.object, 1));
    const line = (ax, ay, bx, by, pixel) => {
      // Clipped to the image (Liang-Barsky), then one pixel a step along the longer axis.
      const dx = bx - ax, dy = by - ay;
      let x0 = ax, y0 = ay, x1 = bx, y1 = by;
      if (ax < 0 || ay < 0 || ax > W - 1 || ay > H - 1 || bx < 0 || by < 0 || bx > W - 1 || by > H - 1) {
        let t0 = 0, t1 = 1;
        const edge = (p, q) => {
          if (p === 0) return q >= 0;
          const u = q / p;
          if (p < 0) { if (u > t1) return false; if (u > t0) t0 = u; } else { if (u < t0) return false; if (u < t1) t1 = u; }
          return true;
        };
        if (!edge(-dx, ax) || !edge(dx, W - 1 - ax) || !edge(-dy, ay) || !edge(dy, H - 1 - ay)) return;
        x0 = ax + t0 * dx; y0 = ay + t0 * dy; x1 = ax + t1 * dx; y1 = ay + t1 * dy;
      }
      const n = Math.max(1, Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0))));
      const sx = (x1 - x0) / n, sy = (y1 - y0) / n;
      for (let k = 0; k <= n; k++) words[Math.round(y0 + sy * k) * W + Math.round(x0 + sx * k)] = pixel;
    };
    for (let i = 0; i < s.count; i++) {
      if (boxes[4 * i] > r.x1 || boxes[4 * i + 2] < r.x0 || boxes[4 * i + 1] > r.y1 || boxes[4 * i + 3] < r.y0) continue;
      const pixel = s.passes[i] ? passes[s.passes[i] - 1] || full : this.dimmed !== null && this.dimmed[i] === 1 ? light : full;
      let lx = xy[2 * first[i]] * t.k + t.ox, ly = xy[2 * first[i] + 1] * t.k + t.oy;
      if (first[i + 1] - first[i] === 1) { line(lx - 1, ly, lx + 1, ly, pixel); line(lx, ly - 1, lx, ly + 1, pixel); continue; }
      for (let p = first[i] + 1; p < first[i + 1]; p++) {
        const x = xy[2 * p] * t.k + t.ox, y = xy[2 * p + 1] * t.k + t.oy;
        line(lx, ly, x, y, pixel);
        lx = x; ly = y;
      }
      this.segments += first[i + 1] - first[i] - 1;
    }
    ctx.putImageData(this.image, 0, 0);
  }

  draw_marks() {
    const ctx = this.context('marks'), canvas = this.layers.marks;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    Object.assign(this.drawn, { numbers: 0, dots: 0, dashed: 0, rings: 0, gaps: 0 });
    if (!this.scene) return;
    const t = this.transform();
    drawPassMarks(ctx, this.scene, t, canvas, colours, (path, i) => this.trace(path, i, t, null), this.drawn);
  }

  // Objects in `list` stroked in `colour` on a clear layer: points as filled
  // dots, what is below a pixel as a square of two pixels written into the image.
  strokeObjects(layer, ctx, list, colour, width, t) {
    const s = this.scene, r = this.shown(), boxes = s.boxes, d = t.d;
    const W = this.layers[layer].width, H = this.layers[layer].height;
    const path = new Path2D(), dots = new Path2D(), squares = [];
    const tiny = { x: 0, y: 0 };
    this.segments = 0;
    for (const i of list) {
      if (boxes[4 * i] > r.x1 || boxes[4 * i + 2] < r.x0 || boxes[4 * i + 1] > r.y1 || boxes[4 * i + 3] < r.y0) continue;
      if (s.kinds[i] === s.pointKind) {
        const x = s.xy[2 * s.first[i]] * t.k + t.ox, y = s.xy[2 * s.first[i] + 1] * t.k + t.oy;
        dots.moveTo(x + 3 * d, y);
        dots.arc(x, y, 3 * d, 0, 2 * Math.PI);
      } else if (!this.trace(path, i, t, tiny)) {
        const x = Math.floor(tiny.x), y = Math.floor(tiny.y);
        if (x >= 0 && y >= 0 && x + 1 < W && y + 1 < H) squares.push(y * W + x);
      }
    }
    if (squares.length) {
      const image = ctx.createImageData(W, H);
      const words = new Uint32Array(image.data.buffer), pixel = pixelOf(colour, 1);
      for (const at of squares) words[at] = words[at + 1] = words[at + W] = words[at + W + 1] = pixel;
      ctx.putImageData(image, 0, 0);
    }
    ctx.strokeStyle = colour;
    ctx.fillStyle = colour;
    ctx.lineWidth = this.segments > hairlinesFrom ? 1 : width;
    ctx.stroke(path);
    ctx.fill(dots);
    ctx.stroke(dots);
  }

  draw_picks() {
    const ctx = this.context('picks'), canvas = this.layers.picks;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!this.scene || !this.picked.length) return;
    const t = this.transform();
    this.strokeObjects('picks', ctx, this.picked, colours.pick, 3 * t.d, t);
  }

  draw_top() {
    const ctx = this.context('top'), canvas = this.layers.top;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!this.scene) return;
    const t = this.transform(), d = t.d;
    if (this.hovered >= 0) {
      const picked = this.pickedMask && this.pickedMask[this.hovered] === 1;
      const shown = this.hoverChain.length ? this.hoverChain : [this.hovered];
      this.strokeObjects('top', ctx, shown, picked ? colours.pickedHover : colours.hover, 2.5 * d, t);
    }
    drawMarkers(ctx, this.projectedMarkers(), t, colours);
    if (this.overlay) this.overlay(ctx, t);
  }

  // The markers where the view's rotation shows them (each may carry its depth, z).
  projectedMarkers() {
    if (!this.scene || isIdentity(this.scene.rotation)) return this.markers;
    const P = projector(this.scene);
    return this.markers.map((m) => ({ ...m, x: P.x(m.x, m.y, m.z || 0), y: P.y(m.x, m.y, m.z || 0) }));
  }

  // A picture point with its depth (as the drawing sent it) where the view shows it, in client pixels.
  clientOfSent(x, y, z = 0) {
    const P = projector(this.scene);
    return this.toClient(P.x(x, y, z), P.y(x, y, z));
  }

  // Where object i is on the screen: halfway along it, in client pixels.
  clientPointOf(i) {
    const p = middleOf(this.scene, i);
    return this.toClient(p.x, p.y);
  }
}
