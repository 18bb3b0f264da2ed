// The page of hostsim --serve: the host's user interface for one run.
//
// hostsim holds the command; this page shows what it publishes (the drawing,
// the open dialog, the listing window and the system log) and posts the user's
// answer to the open dialog. It learns of changes by a poll that hostsim holds
// open until something changes; while no poll is open for a few seconds, or
// once the page says it is leaving, hostsim cancels the open dialog.
//
// The rooms: transport.js talks to hostsim, scene.js reads the drawing,
// spatial_index.js finds objects near a point or in a window, renderer.js
// draws (marks.js: the passes' marks and any markers over the drawing;
// curves.js: exact curves for the zoom shown), views.js turns a part in 3D,
// faces.js finds and lists the faces of its solid bodies,
// view_input.js turns the pointer and keys into view changes and picks,
// dialogs.js keeps the side panel, chain_mode.js picks whole chains and
// chain_preview.js shows what the picks make, undo.js undoes joins once the
// run has ended. This file holds the page's state.

import { follow, fetchScene, postAnswer, postQuestion, sayWhenLeaving } from './transport.js';
import { readScene, describe, distanceSquared, hasPieces, project, identity } from './scene.js';
import { piecesDistanceSquared } from './curves.js';
import { standardViews, orbited, viewNamed } from './views.js';
import { faceAt, faceEdges, describeFace, shadeFace, renderFaceList } from './faces.js';
import { GridIndex } from './spatial_index.js';
import { Renderer, colours } from './renderer.js';
import { attachViewInput } from './view_input.js';
import { kinds, readNumber, renderDialog, renderEntryWarnings, renderPasses, renderPicks, renderRefused, fillLog } from './dialogs.js';
import { ChainPicks } from './chain_mode.js';
import { ChainPreview } from './chain_preview.js';
import { renderUndo } from './undo.js';

const $ = (id) => document.getElementById(id);
const hitRadius = 6;  // CSS pixels around an object that still take the pointer

const page = {
  scene: null,          // the drawing shown (see scene.js)
  sceneVersion: null,   // the state's name for the drawing shown or loading
  loading: null,        // {controller} while a drawing loads
  dialog: null,         // the open dialog, as hostsim published it
  picks: [],            // tags picked in the open selection dialog, in order
  pickedMask: null,     // Uint8Array over the drawing's objects: 1 for each picked
  highlighted: [],      // what the host highlights (the command's picks while it works on them)
  selectable: null,     // the tags the open selection dialog admits: selectable.has(tag) (see tagRuns)
  ended: false,
  sending: false,
  solid: false,         // the part is not flat: it is shown in 3D, and orbits
  hoveredFace: -1,      // the face shaded (under the pointer with Alt held, or in the list)
  planeText: '',        // what hostsim says of the plane the drawing is in
};

const renderer = new Renderer($('stage'));
const tooltip = $('tooltip');

function hint(text) { $('hint').textContent = text; }

// ---- What the drawing shows ---------------------------------------------------------

function shownPicks() { return page.selectable !== null ? page.picks : page.highlighted; }

// The picks (or the host's highlight) drawn over the part; kept across every redraw and every new drawing.
function markPicked() {
  const scene = page.scene;
  renderPicks(page.picks);
  if (!scene) return;
  const indices = [], mask = new Uint8Array(scene.count);
  for (const tag of shownPicks()) {
    const i = scene.indexOf.get(tag);
    if (i !== undefined) indices.push(i), mask[i] = 1;
  }
  if (page.selectable !== null) page.pickedMask = mask;
  renderer.setPicked(indices, mask);
  if (page.selectable !== null) preview.update(page.picks, chains.tolerance());
}

// What the open dialog does not admit is dimmed.
function markDimmed() {
  const scene = page.scene;
  if (!scene) return;
  if (page.selectable === null) {
    renderer.setDimmed(null);
    return;
  }
  const mask = new Uint8Array(scene.count);
  for (let i = 0; i < scene.count; i++) mask[i] = page.selectable.has(scene.tags[i]) ? 0 : 1;
  renderer.setDimmed(mask);
}

// The tags a selection dialog admits, as hostsim sends them: runs [first, last] of consecutive tags, ascending.
function tagRuns(runs) {
  const firsts = new Float64Array(runs.length), lasts = new Float64Array(runs.length);
  runs.forEach(([a, b], k) => { firsts[k] = a; lasts[k] = b; });
  return {
    has(tag) {
      let lo = 0, hi = firsts.length - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (tag < firsts[mid]) hi = mid - 1;
        else if (tag > lasts[mid]) lo = mid + 1;
        else return true;
      }
      return false;
    },
  };
}

function isSelectable(i) { return page.selectable !== null && renderer.dimmed !== null && renderer.dimmed[i] === 0; }

// A drawing that takes longer than a moment to arrive says how far it has come.
async function loadScene(version) {
  if (page.loading) page.loading.controller.abort();
  const controller = new AbortController();
  page.loading = { controller };
  const progress = $('loading');
  let fraction = 0;
  const say = () => { progress.textContent = `Loading the drawing… ${Math.round(fraction * 100)} %`; };
  const shown = setTimeout(() => { progress.hidden = false; say(); }, 300);
  try {
    const buffer = await fetchScene(controller.signal, (f) => { fraction = f; if (!progress.hidden) say(); });
    if (page.sceneVersion !== version) return;
    // Marks for the browser's performance panel: where the time of loading a drawing goes.
    performance.mark('hostsim-scene-fetched');
    const scene = readScene(buffer);
    performance.mark('hostsim-scene-read');
    const first = page.scene === null;
    // A new drawing of the same part keeps the view's rotation; a solid opens in the isometric view.
    const rotation = !first && page.scene.rotation ? page.scene.rotation
      : scene.header.depth && scene.faceCount ? standardViews.isometric.rotation : identity;
    page.solid = !!scene.header.depth;
    if (page.solid) project(scene, rotation);
    page.scene = scene;
    page.hoveredFace = -1;
    renderer.setFit(fitOf(scene));
    // The spatial index (100-300 ms at 10^6 objects) is made once the drawing
    // is drawn, or at once when the pointer needs it first: a drawing at fit is drawn without it.
    renderer.setScene(scene, null);
    indexAside(scene);
    if (first || !renderer.view) renderer.setView(renderer.fit);
    $('views').hidden = !page.solid;
    $('help-3d').hidden = !page.solid;
    $('face-mode-row').hidden = !scene.faceCount;
    renderFaceList(scene, { pick: (f, every) => toggleFace(f, every), show: showFace });
    showPlane();
    markDimmed();
    markPicked();
  } catch (error) {
    if (error.name !== 'AbortError') hint(`The drawing could not be shown: ${error.message}`);
  } finally {
    clearTimeout(shown);
    if (page.loading && page.loading.controller === controller) {
      page.loading = null;
      progress.hidden = true;
    }
  }
}

// ---- 3D ---------------------------------------------------------------------------

// The whole drawing as the view's rotation shows it: the sent picture in the top view.
function fitOf(scene) {
  const h = scene.header;
  if (isTop(scene)) return { x: 0, y: 0, w: h.width, h: h.height };
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  const b = scene.boxes;
  for (let i = 0; i < scene.count; i++) {
    if (!(b[4 * i] <= b[4 * i + 2])) continue;
    x0 = Math.min(x0, b[4 * i]); y0 = Math.min(y0, b[4 * i + 1]); x1 = Math.max(x1, b[4 * i + 2]); y1 = Math.max(y1, b[4 * i + 3]);
  }
  if (!(x0 <= x1)) return { x: 0, y: 0, w: h.width, h: h.height };
  const m = h.margin;  // the projection keeps the picture's scale: the same margin
  return { x: x0 - m, y: y0 - m, w: Math.max(x1 - x0, 1e-9) + 2 * m, h: Math.max(y1 - y0, 1e-9) + 2 * m };
}

function isTop(scene) { return scene.rotation === identity || viewNamed(scene.rotation) === 'top'; }

// The view's name in the status bar: hostsim's words for the plane in the top view, else the view's.
function showPlane() {
  const scene = page.scene;
  let text = page.planeText;
  if (scene && page.solid) {
    const name = viewNamed(scene.rotation);
    text = name === 'top' ? page.planeText.replace(/;.*$/, '') : name ? standardViews[name].name : 'Orbited view';
    for (const button of $('views').querySelectorAll('button')) button.setAttribute('aria-pressed', String(button.dataset.view === name));
  }
  $('plane').textContent = text;
}

// Turns the view to rotation `r`: fitted anew for a standard view, kept where it is while orbiting.
function turnTo(r, fit) {
  const scene = page.scene;
  if (!scene || !page.solid) return;
  project(scene, r);
  renderer.index = fit ? new GridIndex(scene.boxes, scene.count) : null;
  renderer.setFit(fitOf(scene));
  if (fit) renderer.setView(renderer.fit);
  else renderer.redraw();
  showPlane();
}

// The scene's index, made once the drawing is on the screen. (Made by a worker
// it cost the page nothing, but a window pick of 10^6 objects in the index it
// sent back took up to three times as long.)
function indexAside(scene) {
  const rotation = scene.rotation;
  requestAnimationFrame(() => setTimeout(() => {
    if (page.scene === scene && scene.rotation === rotation) ensureIndex();
  }));
}

function ensureIndex() {
  if (!renderer.index && page.scene) {
    renderer.index = new GridIndex(page.scene.boxes, page.scene.count);
    performance.mark('hostsim-scene-indexed');
  }
  return renderer.index;
}

let reindexing = null;
let lastTurnMs = 0;
const quickFrom = 10;  // milliseconds a crisp drawing takes from which an orbit shows quick lines  // the page's time to project the part for the last turn of an orbit
function orbitBy(dx, dy) {
  if (!page.scene || !page.solid) return;
  const start = performance.now();
  // A drawing too slow to stroke every frame turns as quick one-pixel lines, crisp once the drag rests.
  renderer.quick = renderer.lastCrispMs > quickFrom;
  turnTo(orbited(page.scene.rotation, dx, dy), false);
  lastTurnMs = performance.now() - start;
  clearTimeout(reindexing);
}
function orbitEnded() {
  clearTimeout(reindexing);
  reindexing = setTimeout(() => {
    renderer.quick = false;
    ensureIndex();
    renderer.setFit(fitOf(page.scene));
    renderer.redraw();
  }, 120);
}

for (const button of $('views').querySelectorAll('button')) {
  button.addEventListener('click', () => turnTo(standardViews[button.dataset.view].rotation, true));
}

// ---- Faces --------------------------------------------------------------------------

function showFace(f) {
  if (f === page.hoveredFace) return;
  page.hoveredFace = f;
  renderer.request('top');
}

renderer.overlay = (ctx, t) => {
  const scene = page.scene, f = page.hoveredFace;
  if (!scene || f < 0 || f >= scene.faceCount) return;
  shadeFace(ctx, scene, f, t, colours.face);
  renderer.strokeObjects('top', ctx, faceEdges(scene, f, true), colours.face, 2.5 * t.d, t);
};

// Picks or unpicks face f's outer loop (every loop: `everyLoop`), in loop order.
function toggleFace(f, everyLoop) {
  const scene = page.scene;
  if (!page.dialog || page.dialog.kind !== 'selection' || !scene) {
    hint('No selection dialog is open.');
    return;
  }
  const edges = faceEdges(scene, f, everyLoop).filter((i) => isSelectable(i));
  const what = `${everyLoop ? 'every loop' : 'the outer loop'} of face ${f + 1}`;
  if (!edges.length) {
    hint(`Face ${f + 1} cannot be picked: this dialog admits none of its edges.`);
    return;
  }
  const size = `${edges.length} ${edges.length === 1 ? 'edge' : 'edges'}`;
  if (edges.every((i) => page.pickedMask[i] === 1)) {
    const gone = new Set(edges.map((i) => scene.tags[i]));
    page.picks = page.picks.filter((t) => !gone.has(t));
    hint(`The edges of ${what} unpicked: ${size}.`);
  } else {
    for (const i of edges) if (page.pickedMask[i] !== 1) page.picks.push(scene.tags[i]);
    hint(`The edges of ${what} picked: ${size}.`);
  }
  markPicked();
}

function faceUnder(event) {
  if (!page.scene || !page.scene.faceCount || !renderer.view) return -1;
  const p = renderer.toPicture(event.clientX, event.clientY);
  return faceAt(page.scene, p.x, p.y);
}

renderer.onViewChanged = (view) => {
  if (renderer.fit) $('zoom').textContent = `${Math.round((renderer.fit.w / view.w) * 100)}%`;
};

// The part's coordinates in the drawing plane under the pointer, in the status bar.
function showCoordinates(point) {
  const h = page.scene && page.scene.header;
  if (!h || !(h.scale > 0)) return;
  let axes = (h.axes || 'x y').split(' ');
  let u = h.minU + (point.x - h.margin) / h.scale, v = h.maxV - (point.y - h.margin) / h.scale;
  const view = page.solid ? viewNamed(page.scene.rotation) : 'top';
  if (view === 'front' || view === 'right') {
    // The view's right along x (front) or y (right), its up along z.
    const cx = h.width / 2, cy = h.height / 2;
    const along = point.x - cx, up = cy - point.y;
    axes = standardViews[view].axes;
    u = view === 'front' ? h.minU + (cx + along - h.margin) / h.scale : h.maxV - (cy - along - h.margin) / h.scale;
    v = (h.midW || 0) + up / h.scale;
  } else if (view !== 'top') {
    $('where').textContent = '';
    return;
  }
  const digits = Math.max(0, Math.min(6, Math.ceil(Math.log10(h.scale * (renderer.fit.w / renderer.view.w)))));
  $('where').textContent = `${axes[0]} ${u.toFixed(digits)}   ${axes[1]} ${v.toFixed(digits)}`;
}

// ---- Picking ------------------------------------------------------------------------

// The object under the pointer, -1 for none: of several, the nearest that the open dialog can pick.
function objectAt(event) {
  const scene = page.scene;
  if (!scene || !renderer.view) return -1;
  const p = renderer.toPicture(event.clientX, event.clientY);
  const k = renderer.pixelsPerUnit(), r = hitRadius / k, r2 = r * r;
  let best = -1, bestD = Infinity, pickable = -1, pickableD = Infinity;
  ensureIndex().query(p.x - r, p.y - r, p.x + r, p.y + r, (i) => {
    // A curve is hit where it is drawn: by its exact pieces, as finely as this zoom draws them.
    const d = hasPieces(scene, i) ? piecesDistanceSquared(scene, i, p.x, p.y, k, 2 * hitRadius) : distanceSquared(scene, i, p.x, p.y);
    if (d > r2) return;
    if (d < bestD) best = i, bestD = d;
    if (d < pickableD && isSelectable(i)) pickable = i, pickableD = d;
  });
  return pickable >= 0 ? pickable : best;
}

// Why object i cannot be picked in the open dialog; null when it can.
function refusal(i) {
  if (!page.dialog || page.dialog.kind !== 'selection') return 'No selection dialog is open.';
  if (!page.selectable.has(page.scene.tags[i])) return `${describe(page.scene, i)} cannot be picked: this dialog does not admit it.`;
  return null;
}

function togglePick(i) {
  if (!page.dialog || page.dialog.kind !== 'selection') return;
  const tag = page.scene.tags[i];
  if (refusal(i)) {
    hint(refusal(i));
    return;
  }
  const picked = page.pickedMask[i] === 1;
  if (picked) page.picks.splice(page.picks.indexOf(tag), 1);
  else page.picks.push(tag);
  hint(`${describe(page.scene, i)} ${picked ? 'unpicked' : 'picked'}.`);
  markPicked();
}

function showTooltip(event, i, face = -1) {
  const rect = $('view').getBoundingClientRect();
  tooltip.replaceChildren(document.createTextNode(face >= 0 ? describeFace(page.scene, face) : describe(page.scene, i)));
  if (face < 0 && page.selectable !== null && !isSelectable(i)) {
    const why = document.createElement('span');
    why.className = 'why';
    why.textContent = ' · cannot be picked here';
    tooltip.appendChild(why);
  }
  tooltip.hidden = false;
  // Kept inside the drawing's area, never over the panel: near an edge it flips to the pointer's other side.
  const stage = $('stage').getBoundingClientRect();
  const x = event.clientX - rect.left, y = event.clientY - rect.top;
  const w = tooltip.offsetWidth, h = tooltip.offsetHeight;
  const right = stage.right - rect.left, bottom = stage.bottom - rect.top;
  const left = x + 14 + w <= right ? x + 14 : x - 14 - w;
  const top = y + 12 + h <= bottom ? y + 12 : y - 12 - h;
  tooltip.style.left = `${Math.max(0, Math.min(left, right - w))}px`;
  tooltip.style.top = `${Math.max(0, Math.min(top, bottom - h))}px`;
}

const picking = {
  objectAt,
  windowAllowed: () => !!(page.dialog && page.dialog.kind === 'selection'),
  orbitAllowed: () => page.solid,
  orbit: orbitBy,
  orbitEnded,
  hover(event) {
    showCoordinates(renderer.toPicture(event.clientX, event.clientY));
    if (facePicking(event)) {
      // A face, not an edge: the face under the pointer shaded, named in the tooltip.
      const f = page.ended ? -1 : faceUnder(event);
      renderer.setHovered(-1);
      showFace(f);
      if (f >= 0) showTooltip(event, -1, f);
      else tooltip.hidden = true;
      return;
    }
    if (page.hoveredFace >= 0) showFace(-1);
    const i = page.ended ? -1 : objectAt(event);
    renderer.setHovered(i);
    if (i >= 0 && (event.shiftKey || chains.on())) chains.hover(i);
    else chains.unhover();
    if (i >= 0) showTooltip(event, i);
    else tooltip.hidden = true;
  },
  leave() {
    renderer.setHovered(-1);
    chains.unhover();
    showFace(-1);
    tooltip.hidden = true;
    $('where').textContent = '';
  },
  click(event) {
    if (facePicking(event)) {
      const f = faceUnder(event);
      if (f >= 0) toggleFace(f, event.shiftKey);
      else hint('No face under the pointer.');
      return;
    }
    const i = objectAt(event);
    if (i < 0) return;
    if (event.shiftKey || chains.on()) chains.toggleAt(i, event.timeStamp);
    else togglePick(i);
  },
  // What lies wholly inside the window, in part order (joined curves, drawn last, last).
  windowPick(a, b) {
    if (!picking.windowAllowed() || !page.scene) return;
    const scene = page.scene;
    const inside = new Uint8Array(scene.count), dimmed = renderer.dimmed, picked = page.pickedMask;
    for (const i of ensureIndex().inside(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.max(a.x, b.x), Math.max(a.y, b.y))) inside[i] = 1;
    let added = 0;
    for (const joined of [false, true]) {
      for (let i = 0; i < scene.count; i++) {
        if (!inside[i] || (scene.passes[i] > 0) !== joined) continue;
        if (dimmed[i] || picked[i]) continue;
        page.picks.push(scene.tags[i]);
        picked[i] = 1;
        added += 1;
      }
    }
    hint(added ? `The window picked ${added} ${added === 1 ? 'object' : 'objects'}.` : 'The window holds no object that can be picked.');
    markPicked();
  },
};

// Alt, or "Pick face loops", makes a click pick a face's loop.
function facePicking(event) { return !!(page.scene && page.scene.faceCount && (event.altKey || $('face-mode').checked)); }

const arrowKey = attachViewInput(renderer, picking);
const preview = new ChainPreview(renderer);
const chains = new ChainPicks({ page, changed: markPicked, hint, refusal, describe,
  showHover: (indices) => renderer.setHoverChain(indices) });
chains.onTolerance = () => preview.update(page.picks, chains.tolerance());

document.addEventListener('keydown', (event) => {
  const typing = event.target instanceof HTMLInputElement;
  if (!$('message-box').hidden) {
    if (event.key === 'Enter' || event.key === 'Escape') { event.preventDefault(); ok(); }
    return;
  }
  if (event.key === 'Enter') {
    if (event.target.id === 'chain-tolerance') { event.preventDefault(); chains.readField(); return; }
    if (page.dialog && kinds[page.dialog.kind] && kinds[page.dialog.kind].card) { event.preventDefault(); ok(); }
    return;
  }
  if (event.key === 'Escape') {
    if (page.dialog) { event.preventDefault(); send('cancel'); }
    return;
  }
  if (!typing && arrowKey(event)) event.preventDefault();
  if (!typing && page.solid && !event.ctrlKey && !event.metaKey && !event.altKey) {
    const view = Object.values(standardViews).find((v) => v.key === event.key.toLowerCase());
    if (view) { event.preventDefault(); turnTo(view.rotation, true); }
  }
});

// ---- The dialogs --------------------------------------------------------------------

const ui = {
  selectionAnswer: () => chains.answer(page.picks),
  hint,
  focusDrawing: () => renderer.layers.top.focus({ preventScroll: true }),
};

function ok() {
  const form = page.dialog && kinds[page.dialog.kind];
  if (!form) return;
  if (page.dialog.kind === 'selection' && chains.pending) {
    hint('Waiting for the chains clicked to arrive…');
    chains.idle().then(ok);
    return;
  }
  const extra = form.ok(page.dialog, ui);
  if (extra) send('ok', extra);
}

async function send(response, extra = {}) {
  const dialog = page.dialog;
  if (!dialog || page.sending) return;
  page.sending = true;
  const body = { dialog: dialog.id, response, ...extra };
  if (dialog.kind === 'selection' && !('picks' in body)) body.picks = [];
  try {
    const reply = await postAnswer(body);
    if (reply.taken) closeDialog(dialog.id);
    else hint(reply.why);
  } catch (error) {
    hint('hostsim did not take the answer: is it still running?');
  } finally {
    page.sending = false;
  }
}

// The dialog is answered: show nothing open until hostsim publishes what comes next.
function closeDialog(id) {
  if (!page.dialog || page.dialog.id !== id) return;
  page.dialog = null;
  page.selectable = null;
  page.picks = [];
  chains.reset(null);
  preview.reset(null);
  renderDialog(null, null);
  markDimmed();
  markPicked();
}

function openDialog(dialog) {
  page.dialog = dialog;
  page.picks = [];
  page.selectable = dialog && dialog.kind === 'selection' ? tagRuns(dialog.selectable) : null;
  chains.reset(dialog);
  preview.reset(dialog);
  if (dialog && kinds[dialog.kind]) kinds[dialog.kind].open(dialog, ui);
  markDimmed();
  markPicked();
}

function render(state) {
  $('part-name').textContent = `${state.part.name} · ${state.part.objects} objects`;
  page.planeText = state.plane;
  showPlane();
  if (state.scene !== page.sceneVersion) {
    page.sceneVersion = state.scene;
    loadScene(state.scene);
  }
  const dialog = state.dialog;
  page.highlighted = state.ended ? [] : state.highlighted;
  if (!dialog || !page.dialog || dialog.id !== page.dialog.id) openDialog(dialog);
  else markPicked();
  renderDialog(dialog, state.ended);
  renderUndo(state.ended, hint);
  renderPasses(state.passes);
  renderRefused(state.refused);
  fillLog('listing', state.listing);
  fillLog('syslog', state.syslog);
  if (state.ended && !page.ended) {
    page.ended = true;
    renderer.setHovered(-1);
    tooltip.hidden = true;
    hint(state.ended.how);
  }
}

$('ok').addEventListener('click', ok);
$('back').addEventListener('click', () => send('back'));
$('cancel').addEventListener('click', () => send('cancel'));
$('message-ok').addEventListener('click', ok);
$('entry-body').addEventListener('submit', (event) => { event.preventDefault(); ok(); });
// The tolerance's warnings follow the value typed: hostsim is asked once typing settles.
const warningsSettleMs = 150;
let warningsTimer = null, warningsAsked = 0;
async function askWarnings(dialog) {
  const asked = ++warningsAsked;
  const value = readNumber($('entry-value').value);
  const list = $('entry-warnings');
  if (value === null) {
    list.removeAttribute('aria-busy');
    renderEntryWarnings([]);
    return;
  }
  let reply;
  try {
    reply = await postQuestion({ dialog: dialog.id, warnings: value });
  } catch (error) {
    reply = { ok: false };
  }
  if (asked !== warningsAsked || page.dialog !== dialog) return;
  list.removeAttribute('aria-busy');
  if (reply.ok) renderEntryWarnings(reply.data.warnings);
}
$('entry-value').addEventListener('input', () => {
  $('entry-error').textContent = '';
  $('entry-value').removeAttribute('aria-invalid');
  const dialog = page.dialog;
  if (!dialog || dialog.kind !== 'entry') return;
  $('entry-warnings').setAttribute('aria-busy', 'true');
  clearTimeout(warningsTimer);
  warningsTimer = setTimeout(() => askWarnings(dialog), warningsSettleMs);
});

// ---- A read-only look at the view, for the browser tests and the benchmark ----------

window.hostsimView = Object.freeze({
  objectCount: () => (page.scene ? page.scene.count : 0),
  // Where object `tag` is drawn on the screen: halfway along it, in client pixels.
  pointOf: (tag) => renderer.clientPointOf(page.scene.indexOf.get(tag)),
  // The client rectangle around the objects `tags`.
  boxOf: (tags) => {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const tag of tags) {
      const i = page.scene.indexOf.get(tag), b = page.scene.boxes;
      x0 = Math.min(x0, b[4 * i]); y0 = Math.min(y0, b[4 * i + 1]);
      x1 = Math.max(x1, b[4 * i + 2]); y1 = Math.max(y1, b[4 * i + 3]);
    }
    const a = renderer.toClient(x0, y0), c = renderer.toClient(x1, y1);
    return { x0: a.x, y0: a.y, x1: c.x, y1: c.y };
  },
  // The tags drawn picked: the open selection's picks, or what the host highlights.
  picked: () => renderer.picked.map((i) => page.scene.tags[i]),
  dimmed: (tag) => !!(renderer.dimmed && renderer.dimmed[page.scene.indexOf.get(tag)]),
  hovered: () => (renderer.hovered >= 0 ? page.scene.tags[renderer.hovered] : null),
  // The chain preview: whether it shows the picks as they are now, its line, its chains, and
  // where its free ends and branches are marked (client pixels).
  preview: () => preview.report(),
  // What the last frame drew of the passes' marks: numbers, dots, dashed members, gaps and rings.
  marks: () => ({ ...renderer.drawn }),
  // Whether everything asked for is drawn, crisp, for the view as it is.
  settled: () => renderer.pending.size === 0 && !renderer.moved && !page.loading,
  // Milliseconds of the page's own work: for the last frame, and for the last full drawing of the part.
  frameTimes: () => ({ frame: renderer.lastFrameMs, draw: renderer.lastDrawMs, turn: lastTurnMs }),
  // The view's rotation (rows: the screen's right, up and towards the viewer) and its standard name, or null.
  rotation: () => (page.scene ? [...page.scene.rotation] : null),
  viewName: () => (page.scene ? viewNamed(page.scene.rotation) : null),
  // Where the point (x, y, z) of the part is on the screen, in client pixels.
  clientOfPart: (x, y, z) => {
    const h = page.scene.header;
    const px = h.margin + (x - h.minU) * h.scale, py = h.margin + (h.maxV - y) * h.scale, pz = ((z - (h.midW || 0)) * h.scale);
    return renderer.clientOfSent(px, py, pz);
  },
  // The face under a client point (its number, from 1; 0 for none), and the face shaded.
  faceAt: (x, y) => { const p = renderer.toPicture(x, y); return faceAt(page.scene, p.x, p.y) + 1; },
  shadedFace: () => page.hoveredFace + 1,
  // Segments stroked in the last drawing of the part, and whether it was drawn as quick lines (while orbiting).
  segments: () => renderer.lastSegments,
  quick: () => !!renderer.quick,
});

sayWhenLeaving();
follow(render, () => page.ended, () => {
  const state = $('run-state');
  if (page.ended) {
    state.textContent = 'Ended · hostsim has exited';
  } else {
    state.textContent = 'hostsim is not answering';
    state.className = 'state gone';
  }
});
