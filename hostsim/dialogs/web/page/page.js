// The page of hostsim --serve: the host's user interface for one run.
//
// hostsim holds the command; this page shows what it publishes (the drawing,
// the open dialog, the listing window and the system log) and posts the user's
// answer to the open dialog. It learns of changes by a poll that hostsim holds
// open until something changes; while no poll is open for a few seconds, or
// once the page says it is leaving, hostsim cancels the open dialog.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

const page = {
  version: 0,
  scene: null,          // the version of the drawing shown
  fit: null,            // {x, y, w, h}: the whole drawing
  view: null,           // the part of the drawing in view
  mapping: null,        // from the drawing to the part's plane coordinates
  dialog: null,         // the open dialog, as hostsim published it
  picks: [],            // tags picked in the open selection dialog, in order
  highlighted: [],      // what the host highlights (the command's picks while it works on them)
  selectable: null,     // Set of the tags the open selection dialog admits
  ended: false,
  sending: false,
};

// ---- The drawing -------------------------------------------------------------------

const canvas = $('canvas');
const sceneLayer = $('scene');
const hitLayer = $('hits');

function objects() { return sceneLayer.querySelectorAll('.object'); }
function objectOf(tag) { return sceneLayer.querySelector(`.object[data-tag="${tag}"]`); }

async function loadScene() {
  const response = await fetch('api/scene', { cache: 'no-store' });
  if (!response.ok) return;
  const doc = new DOMParser().parseFromString(await response.text(), 'image/svg+xml');
  const root = doc.documentElement;
  if (root.nodeName !== 'svg') return;
  sceneLayer.replaceChildren(...Array.from(root.childNodes, (n) => document.importNode(n, true)));
  // A wide, invisible copy of every object takes the pointer, so that thin lines are easy to hit.
  hitLayer.replaceChildren();
  for (const object of objects()) {
    const hit = object.cloneNode(false);
    hit.removeAttribute('stroke');
    hit.removeAttribute('stroke-width');
    hit.removeAttribute('stroke-opacity');
    hit.removeAttribute('fill');
    hit.setAttribute('class', 'hit');
    hitLayer.appendChild(hit);
  }
  const d = root.dataset;
  page.mapping = { margin: Number(d.margin), minU: Number(d.minU), maxV: Number(d.maxV), scale: Number(d.scale),
    axes: (d.axes || 'x y').split(' ') };
  const box = root.viewBox.baseVal;
  const first = page.fit === null;
  page.fit = { x: box.x, y: box.y, w: box.width, h: box.height };
  if (first) setView(page.fit);
  else setView(page.view);
  markObjects();
}

function setView(view) {
  page.view = { ...view };
  canvas.setAttribute('viewBox', `${view.x} ${view.y} ${view.w} ${view.h}`);
  const zoom = page.fit ? page.fit.w / view.w : 1;
  $('zoom').textContent = `${Math.round(zoom * 100)}%`;
  // Numbers keep their size on the screen as the drawing zooms.
  for (const labels of sceneLayer.querySelectorAll('.passes')) labels.setAttribute('font-size', 11 / zoom);
  for (const text of sceneLayer.querySelectorAll('text.order')) text.setAttribute('stroke-width', 3 / zoom);
}

// The point of the drawing under a pointer event.
function drawingPoint(event) {
  const matrix = canvas.getScreenCTM();
  if (!matrix) return { x: 0, y: 0 };
  const p = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
  return { x: p.x, y: p.y };
}

function zoomAt(point, factor) {
  const v = page.view;
  setView({ x: point.x - (point.x - v.x) * factor, y: point.y - (point.y - v.y) * factor, w: v.w * factor, h: v.h * factor });
}

function zoomCentre(factor) {
  const v = page.view;
  zoomAt({ x: v.x + v.w / 2, y: v.y + v.h / 2 }, factor);
}

function panBy(dx, dy) {
  const v = page.view;
  setView({ x: v.x + dx, y: v.y + dy, w: v.w, h: v.h });
}

function pixelsPerUnit() {
  const matrix = canvas.getScreenCTM();
  return matrix ? matrix.a : 1;
}

// Objects drawn as the open dialog sees them: picked, dimmed (not admitted), or plain.
function markObjects() {
  const picked = new Set(page.selectable !== null ? page.picks : page.highlighted);
  for (const object of objects()) {
    const tag = Number(object.dataset.tag);
    const dimmed = page.selectable !== null && !page.selectable.has(tag);
    object.classList.toggle('dimmed', dimmed);
    object.classList.toggle('picked', picked.has(tag));
  }
  for (const hit of hitLayer.children) {
    hit.classList.toggle('dimmed', page.selectable !== null && !page.selectable.has(Number(hit.dataset.tag)));
  }
  renderPicks();
}

// The part's coordinates in the drawing plane under the pointer, in the status bar.
function showCoordinates(point) {
  const m = page.mapping;
  if (!m || !(m.scale > 0)) return;
  const u = m.minU + (point.x - m.margin) / m.scale, v = m.maxV - (point.y - m.margin) / m.scale;
  const digits = Math.max(0, Math.min(6, Math.ceil(Math.log10(m.scale * (page.fit.w / page.view.w)))));
  $('where').textContent = `${m.axes[0]} ${u.toFixed(digits)}   ${m.axes[1]} ${v.toFixed(digits)}`;
}

function describe(object) {
  let text = `${object.dataset.kind} ${object.dataset.tag}`;
  if (object.dataset.layer) text += ` · layer ${object.dataset.layer}`;
  if (object.dataset.pass) text += ` · joined in pass ${object.dataset.pass}`;
  return text;
}

// ---- The pointer and the keys ------------------------------------------------------

const tooltip = $('tooltip');
const windowBox = $('window-box');
let drag = null;  // {button, start (client), startPoint (drawing), moved}
let hovered = null;

function hint(text) { $('hint').textContent = text; }

function showTooltip(event, object) {
  const rect = $('view').getBoundingClientRect();
  tooltip.replaceChildren(document.createTextNode(describe(object)));
  if (page.selectable !== null && !page.selectable.has(Number(object.dataset.tag))) {
    const why = document.createElement('span');
    why.className = 'why';
    why.textContent = ' · cannot be picked here';
    tooltip.appendChild(why);
  }
  tooltip.hidden = false;
  tooltip.style.left = `${event.clientX - rect.left + 14}px`;
  tooltip.style.top = `${event.clientY - rect.top + 12}px`;
}

function setHovered(object) {
  if (hovered === object) return;
  if (hovered) hovered.classList.remove('hover');
  hovered = object;
  if (hovered) hovered.classList.add('hover');
}

// The object under the pointer: of several, one that the open dialog can pick.
function hitAt(event) {
  const hits = document.elementsFromPoint(event.clientX, event.clientY).filter((e) => e.classList.contains('hit'));
  if (page.selectable !== null) {
    const pickable = hits.find((hit) => page.selectable.has(Number(hit.dataset.tag)));
    if (pickable) return pickable;
  }
  return hits[0] || null;
}

function togglePick(tag) {
  if (!page.dialog || page.dialog.kind !== 'selection') return;
  const object = objectOf(tag);
  if (!page.selectable.has(tag)) {
    hint(`${object ? describe(object) : tag} cannot be picked: this dialog does not admit it.`);
    return;
  }
  const at = page.picks.indexOf(tag);
  if (at >= 0) page.picks.splice(at, 1);
  else page.picks.push(tag);
  hint(`${object ? describe(object) : tag} ${at >= 0 ? 'unpicked' : 'picked'}.`);
  markObjects();
}

function windowPick(a, b) {
  const x0 = Math.min(a.x, b.x), x1 = Math.max(a.x, b.x), y0 = Math.min(a.y, b.y), y1 = Math.max(a.y, b.y);
  let added = 0;
  for (const object of objects()) {
    const tag = Number(object.dataset.tag);
    if (!page.selectable.has(tag) || page.picks.includes(tag)) continue;
    const box = object.getBBox();
    if (box.x >= x0 && box.y >= y0 && box.x + box.width <= x1 && box.y + box.height <= y1) {
      page.picks.push(tag);
      added += 1;
    }
  }
  hint(added ? `The window picked ${added} ${added === 1 ? 'object' : 'objects'}.` : 'The window holds no object that can be picked.');
  markObjects();
}

canvas.addEventListener('pointerdown', (event) => {
  if (event.button !== 0 && event.button !== 1) return;
  event.preventDefault();
  canvas.focus({ preventScroll: true });
  canvas.setPointerCapture(event.pointerId);
  drag = { button: event.button, last: { x: event.clientX, y: event.clientY }, start: { x: event.clientX, y: event.clientY },
    startPoint: drawingPoint(event), moved: false, target: event.target };
  if (event.button === 1) canvas.classList.add('panning');
});

canvas.addEventListener('pointermove', (event) => {
  if (drag) {
    const dx = event.clientX - drag.start.x, dy = event.clientY - drag.start.y;
    if (Math.hypot(dx, dy) > 4) drag.moved = true;
    if (drag.button === 1) {
      const k = pixelsPerUnit();
      panBy(-(event.clientX - drag.last.x) / k, -(event.clientY - drag.last.y) / k);
      drag.last = { x: event.clientX, y: event.clientY };
    } else if (drag.moved && page.dialog && page.dialog.kind === 'selection') {
      const p = drawingPoint(event), s = drag.startPoint;
      windowBox.setAttribute('x', Math.min(p.x, s.x));
      windowBox.setAttribute('y', Math.min(p.y, s.y));
      windowBox.setAttribute('width', Math.abs(p.x - s.x));
      windowBox.setAttribute('height', Math.abs(p.y - s.y));
      windowBox.setAttribute('visibility', 'visible');
    }
    return;
  }
  showCoordinates(drawingPoint(event));
  const target = hitAt(event);
  const object = target ? objectOf(target.dataset.tag) : null;
  setHovered(object);
  if (object) showTooltip(event, object);
  else tooltip.hidden = true;
});

canvas.addEventListener('pointerup', (event) => {
  if (!drag) return;
  const finished = drag;
  drag = null;
  canvas.classList.remove('panning');
  windowBox.setAttribute('visibility', 'hidden');
  if (finished.button !== 0 || !page.dialog || page.dialog.kind !== 'selection') return;
  if (finished.moved) {
    windowPick(finished.startPoint, drawingPoint(event));
  } else {
    const target = hitAt(event);
    if (target) togglePick(Number(target.dataset.tag));
  }
});

canvas.addEventListener('pointerleave', () => { setHovered(null); tooltip.hidden = true; $('where').textContent = ''; });
canvas.addEventListener('auxclick', (event) => event.preventDefault());
canvas.addEventListener('dblclick', (event) => {
  if (!event.target.closest('.hit') && page.fit) setView(page.fit);
});
canvas.addEventListener('wheel', (event) => {
  event.preventDefault();
  if (!page.view) return;
  zoomAt(drawingPoint(event), Math.pow(1.0015, event.deltaY));
}, { passive: false });

$('fit').addEventListener('click', () => page.fit && setView(page.fit));
$('zoom-in').addEventListener('click', () => page.view && zoomCentre(1 / 1.25));
$('zoom-out').addEventListener('click', () => page.view && zoomCentre(1.25));

document.addEventListener('keydown', (event) => {
  const typing = event.target instanceof HTMLInputElement;
  if (!$('message-box').hidden) {
    if (event.key === 'Enter' || event.key === 'Escape') { event.preventDefault(); answerMessage(); }
    return;
  }
  if (event.key === 'Enter') {
    if (page.dialog && (page.dialog.kind === 'selection' || page.dialog.kind === 'entry')) { event.preventDefault(); ok(); }
    return;
  }
  if (event.key === 'Escape') {
    if (page.dialog) { event.preventDefault(); send('cancel'); }
    return;
  }
  if (typing || !page.view) return;
  const step = { ArrowLeft: [-0.1, 0], ArrowRight: [0.1, 0], ArrowUp: [0, -0.1], ArrowDown: [0, 0.1] }[event.key];
  if (step) {
    event.preventDefault();
    panBy(step[0] * page.view.w, step[1] * page.view.h);
  }
});

// ---- The dialogs -------------------------------------------------------------------

function renderPicks() {
  const list = $('pick-list');
  list.replaceChildren(...page.picks.map((tag) => {
    const item = document.createElement('li');
    item.textContent = tag;
    return item;
  }));
  $('pick-count').textContent = page.picks.length;
}

// A real number as a host's real-entry dialog reads it.
function readNumber(text) {
  const word = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(word)) return null;
  const value = Number(word);
  return Number.isFinite(value) ? value : null;
}

function ok() {
  if (!page.dialog) return;
  if (page.dialog.kind === 'entry') {
    const input = $('entry-value');
    const value = readNumber(input.value);
    if (value === null) {
      $('entry-error').textContent = `“${input.value.trim()}” is not a number: type one, such as 0.01.`;
      input.setAttribute('aria-invalid', 'true');
      input.focus();
      input.select();
      return;
    }
    send('ok', { value });
  } else if (page.dialog.kind === 'selection') {
    send('ok', { picks: page.picks.slice() });
  }
}

async function send(response, extra = {}) {
  const dialog = page.dialog;
  if (!dialog || page.sending) return;
  page.sending = true;
  const body = { dialog: dialog.id, response, ...extra };
  if (dialog.kind === 'selection' && !('picks' in body)) body.picks = [];
  try {
    const reply = await fetch('api/answer', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body) });
    if (reply.ok || reply.status === 409) closeDialog(dialog.id);
    else hint(await reply.text());
  } catch (error) {
    hint('hostsim did not take the answer: is it still running?');
  } finally {
    page.sending = false;
  }
}

function answerMessage() {
  if (page.dialog && page.dialog.kind === 'message') send('ok');
}

// The dialog is answered: show nothing open until hostsim publishes what comes next.
function closeDialog(id) {
  if (!page.dialog || page.dialog.id !== id) return;
  page.dialog = null;
  page.selectable = null;
  page.picks = [];
  renderDialog(null, null);
  markObjects();
}

function renderDialog(dialog, ended) {
  const card = $('dialog');
  const kind = dialog ? dialog.kind : null;
  card.classList.toggle('open', kind === 'selection' || kind === 'entry');
  card.classList.toggle('ended', !!ended);
  $('selection-body').hidden = kind !== 'selection';
  $('entry-body').hidden = kind !== 'entry';
  $('ended-body').hidden = !ended;
  $('dialog-buttons').hidden = !(kind === 'selection' || kind === 'entry');
  $('message-box').hidden = kind !== 'message';
  const state = $('run-state');
  state.className = 'state';
  if (ended) {
    $('dialog-title').textContent = 'The command has ended';
    $('dialog-text').textContent = 'You can close this page.';
    $('ended-how').textContent = ended.how;
    $('ended-summary').textContent = ended.summary;
    $('ended-outputs').textContent = ended.outputs;
    state.textContent = 'Ended';
    state.classList.add('ended');
  } else if (kind === 'selection') {
    $('dialog-title').textContent = dialog.title && dialog.title !== dialog.prompt ? dialog.title : 'Class selection';
    $('dialog-text').textContent = dialog.prompt;
    state.textContent = 'Waiting for your selection';
    state.classList.add('waiting');
  } else if (kind === 'entry') {
    $('dialog-title').textContent = dialog.text;
    $('dialog-text').textContent = 'Type a value; Enter is OK, Esc is Cancel.';
    $('entry-label').textContent = dialog.item;
    state.textContent = 'Waiting for a value';
    state.classList.add('waiting');
  } else if (kind === 'message') {
    $('message-text').textContent = dialog.text;
    state.textContent = 'Waiting for you to read a message';
    state.classList.add('waiting');
  } else {
    $('dialog-title').textContent = 'The command is working';
    $('dialog-text').textContent = 'No dialog is open.';
    state.textContent = 'Working';
  }
}

function openDialog(dialog) {
  page.dialog = dialog;
  page.picks = [];
  page.selectable = dialog && dialog.kind === 'selection' ? new Set(dialog.selectable) : null;
  if (dialog && dialog.kind === 'entry') {
    const input = $('entry-value');
    input.value = dialog.value;
    input.removeAttribute('aria-invalid');
    $('entry-error').textContent = '';
    requestAnimationFrame(() => { input.focus(); input.select(); });
  } else if (dialog && dialog.kind === 'message') {
    requestAnimationFrame(() => $('message-ok').focus());
  } else if (dialog && dialog.kind === 'selection') {
    canvas.focus({ preventScroll: true });
    hint('Pick the objects to join, then OK.');
  }
  markObjects();
}

function renderPasses(passes) {
  const list = $('passes');
  if (!passes.length) {
    const none = document.createElement('li');
    none.className = 'none';
    none.textContent = 'No join yet.';
    list.replaceChildren(none);
    return;
  }
  list.replaceChildren(...passes.map((pass) => {
    const item = document.createElement('li');
    if (!pass.joined) item.className = 'failed';
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = pass.colour;
    const label = document.createElement('span');
    label.textContent = pass.label;
    item.append(swatch, label);
    return item;
  }));
}

function fillLog(id, text) {
  const pre = $(id);
  if (pre.textContent === text) return;
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.textContent = text;
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}

async function render(state) {
  $('part-name').textContent = `${state.part.name} · ${state.part.objects} objects`;
  $('plane').textContent = state.plane;
  if (state.scene !== page.scene) {
    page.scene = state.scene;
    await loadScene();
  }
  const dialog = state.dialog;
  page.highlighted = state.ended ? [] : state.highlighted;
  if (!dialog || !page.dialog || dialog.id !== page.dialog.id) openDialog(dialog);
  else markObjects();
  renderDialog(dialog, state.ended);
  renderPasses(state.passes);
  const refused = $('refused');
  refused.replaceChildren(...state.refused.map((r) => {
    const item = document.createElement('li');
    item.textContent = `pick ${r.tag} refused: ${r.reason}`;
    return item;
  }));
  fillLog('listing', state.listing);
  fillLog('syslog', state.syslog);
  if (state.ended && !page.ended) {
    page.ended = true;
    setHovered(null);
    tooltip.hidden = true;
    hint(state.ended.how);
  }
}

$('ok').addEventListener('click', ok);
$('back').addEventListener('click', () => send('back'));
$('cancel').addEventListener('click', () => send('cancel'));
$('message-ok').addEventListener('click', answerMessage);
$('entry-body').addEventListener('submit', (event) => { event.preventDefault(); ok(); });
$('entry-value').addEventListener('input', () => {
  $('entry-error').textContent = '';
  $('entry-value').removeAttribute('aria-invalid');
});

// ---- Keeping up with hostsim -------------------------------------------------------

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

async function follow() {
  let failures = 0;
  while (true) {
    try {
      const response = await fetch(`api/state?since=${page.version}`, { cache: 'no-store' });
      if (response.status === 503) break;
      if (!response.ok) throw new Error(await response.text());
      const state = await response.json();
      failures = 0;
      if (state.version !== page.version) {
        page.version = state.version;
        await render(state);
      }
    } catch (error) {
      failures += 1;
      if (page.ended || failures >= 3) break;
      await sleep(500);
    }
  }
  const state = $('run-state');
  if (page.ended) {
    state.textContent = 'Ended · hostsim has exited';
  } else {
    state.textContent = 'hostsim is not answering';
    state.className = 'state gone';
  }
}

// Closing or reloading the page: hostsim cancels the open dialog unless the page comes back.
window.addEventListener('pagehide', () => navigator.sendBeacon('api/leaving'));
follow();
