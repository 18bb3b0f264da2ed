#!/usr/bin/env node
// The page of hostsim --serve on drawings of a real size: what a user waits for.
//
// Generates parts of closed contours (line segments, arcs, splines) into a
// temporary folder, runs `hostsim PART --serve` on each, and drives the
// system's chromium with the Playwright of tests/web (1400 x 900 window) as a
// user would: load the page, zoom and pan, hover an object, click it to pick
// and again to unpick, drag a window around the whole drawing, and read the
// tab's JavaScript heap; on the page with chain picks, Shift+click the same
// object to pick its whole chain (a contour) and again to unpick it. Prints one
// table row a drawing.
//
// On a solid (boxes of 12 edges and 6 faces, shown in 3D) it also orbits with a
// right drag, a few pixels a frame ("orbit frame"; "page work" is then the
// page's own time to project the part and draw it), and picks a face's outer
// loop by Alt+click ("face pick"). On a drawing of exact arcs (a DXF of
// circles, four quarter arcs each, drawn from their pieces at every zoom) it
// also times a redraw zoomed in deep on one circle. The same contours of lines
// are also given as DXF drawings of LINEs in random order (--dxf-lines; the
// order from --seed, printed), as hostsim reads a drawing made elsewhere.
//
// usage: page_benchmark.js HOSTSIM [--sizes 1000,10000,100000,1000000] [--curves 10000] [--solid 100000]
//                                  [--arcs 100000] [--dxf-lines 100000,1000000] [--seed N] [--repeat 7]
//   NODE_PATH must hold @playwright/test (the build's web/node_modules);
//   CHROMIUM names the browser (default /usr/bin/chromium).
//
// "Ready" runs from loading the address to the selection dialog waiting with
// the whole drawing shown; "address printed" from starting hostsim to its
// printing the page's address (the part read), "from the command" from
// starting hostsim to the page ready. A frame is a wheel notch (or an arrow key) and two
// animation frames, measured from here; "blank" is the same on a blank page,
// what the measuring itself costs. Hover, click, unpick and window run from the
// input to the page showing its effect (the tooltip, the pick count). Each is
// the median of --repeat tries, but the window: once. "Chain pick" runs from
// the Shift+click to the page showing the chain's members picked: the page
// asks hostsim, whose command's thread walks the chain in the host's index of
// ends (built once, when the dialog opened), and draws the picks; "on the
// page" is the same as the page measures it, from the click's event to the
// frame that draws the picks, without what the measuring here costs. "After a
// rest": the pointer rests on the object 200 ms first, as a user's does, and
// the page has asked for its chain on the hover. Each try picks a chain of
// its own (a contour further on), and unpicks it. "Page work a frame" is
// the page's own time in a zoom's frame and "redraw at rest" its time to draw
// the part afresh once the view rests, as the page reports them (the page that
// drew SVG elements reports neither).
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('@playwright/test');

function parseArgs(argv) {
  const args = { hostsim: null, sizes: [1000, 10000, 100000, 1000000], curves: 10000, solid: 100000, arcs: 100000,
    dxfLines: [100000, 1000000], seed: Math.floor(Math.random() * 2 ** 31), repeat: 7 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--sizes') args.sizes = argv[++i].split(',').filter(Boolean).map(Number);
    else if (a === '--curves') args.curves = Number(argv[++i]);
    else if (a === '--solid') args.solid = Number(argv[++i]);
    else if (a === '--arcs') args.arcs = Number(argv[++i]);
    else if (a === '--dxf-lines') args.dxfLines = argv[++i].split(',').filter(Boolean).map(Number).filter((n) => n > 0);
    else if (a === '--seed') args.seed = Number(argv[++i]);
    else if (a === '--repeat') args.repeat = Number(argv[++i]);
    else if (!args.hostsim) args.hostsim = a;
    else throw new Error(`unexpected argument: ${a}`);
  }
  if (!args.hostsim) throw new Error('usage: page_benchmark.js HOSTSIM [--sizes 1000,10000] [--curves 10000] [--repeat 7]');
  return args;
}

// ---- The drawings ------------------------------------------------------------------

// `count` line segments in closed square contours of 100 (25 a side), on a grid.
function lineContours(count) {
  const objects = [];
  const per = 100, side = 25, contours = Math.ceil(count / per), columns = Math.ceil(Math.sqrt(contours));
  let tag = 1;
  for (let c = 0; c < contours && objects.length < count; c++) {
    const ox = (c % columns) * 40, oy = Math.floor(c / columns) * 40;
    let x = ox, y = oy;
    for (const [dx, dy] of [[1, 0], [0, 1], [-1, 0], [0, -1]]) {
      for (let k = 0; k < side && objects.length < count; k++) {
        objects.push({ tag: tag++, type: 'line', points: [[x, y, 0], [x + dx, y + dy, 0]] });
        x += dx; y += dy;
      }
    }
  }
  return objects;
}

// `count` curves of `kind`: closed contours of four, each with `points` points.
function curveContours(count, kind, points) {
  const objects = [];
  const circles = Math.ceil(count / 4), columns = Math.ceil(Math.sqrt(circles));
  let tag = 1;
  for (let c = 0; c < circles && objects.length < count; c++) {
    const cx = (c % columns) * 30, cy = Math.floor(c / columns) * 30;
    for (let q = 0; q < 4 && objects.length < count; q++) {
      const pts = [];
      for (let i = 0; i < points; i++) {
        const a = (q + i / (points - 1)) * Math.PI / 2;
        // A spline wobbles about the circle; an arc is the circle.
        const r = kind === 'spline' ? 10 + 1.5 * Math.sin(a * 8) : 10;
        pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a), 0]);
      }
      objects.push({ tag: tag++, type: kind, points: pts });
    }
  }
  return objects;
}

// Boxes of 10 x 6 x 4 on a grid, 12 edges and 6 faces each, until there are `count` edges: a part in 3D.
function boxes(count) {
  const objects = [], faces = [];
  const n = Math.ceil(count / 12), columns = Math.ceil(Math.sqrt(n));
  let tag = 1;
  for (let b = 0; b < n; b++) {
    const ox = (b % columns) * 16, oy = Math.floor(b / columns) * 10, oz = (b % 7) * 2;
    const c = [[0, 0, 0], [10, 0, 0], [10, 6, 0], [0, 6, 0], [0, 0, 4], [10, 0, 4], [10, 6, 4], [0, 6, 4]]
      .map(([x, y, z]) => [ox + x, oy + y, oz + z]);
    const first = tag;
    for (const [p, q] of [[0, 1], [1, 2], [2, 3], [3, 0], [4, 5], [5, 6], [6, 7], [7, 4], [0, 4], [1, 5], [2, 6], [3, 7]]) {
      objects.push({ tag: tag++, type: 'edge', points: [c[p], c[q]], body: b + 1 });
    }
    const e = (k) => first + k;
    for (const loop of [[0, 1, 2, 3], [4, 5, 6, 7], [0, 9, 4, 8], [1, 10, 5, 9], [2, 11, 6, 10], [3, 8, 7, 11]]) {
      faces.push({ body: b + 1, loops: [loop.map(e)] });
    }
  }
  return { objects, faces };
}

// A small seeded generator, so that a run's random order can be made again.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The contours of lineContours as an R12 drawing of LINEs, given in random
// order, each segment's direction drawn at random, as a drawing made by hand
// is (its objects tagged 1, 2, 3 ... in file order).
function lineDrawing(count, seed) {
  const segments = lineContours(count), random = mulberry32(seed);
  for (let k = segments.length - 1; k > 0; k--) {
    const j = Math.floor(random() * (k + 1));
    [segments[k], segments[j]] = [segments[j], segments[k]];
  }
  const parts = ['  0\nSECTION\n  2\nENTITIES\n'], objects = [];
  for (const segment of segments) {
    const [a, b] = random() < 0.5 ? segment.points : [segment.points[1], segment.points[0]];
    parts.push(`  0\nLINE\n  8\nCONTOURS\n 10\n${a[0]}\n 20\n${a[1]}\n 30\n0\n 11\n${b[0]}\n 21\n${b[1]}\n 31\n0\n`);
    objects.push({ tag: objects.length + 1, points: [a, b] });
  }
  parts.push('  0\nENDSEC\n  0\nEOF\n');
  return { objects, text: parts.join('') };
}

// `count` quarter arcs, four a circle, as a DXF drawing (its objects tagged 1, 2, 3 ... in order).
function arcDrawing(count) {
  const objects = [];
  const circles = Math.ceil(count / 4), columns = Math.ceil(Math.sqrt(circles));
  let text = '  0\nSECTION\n  2\nENTITIES\n';
  for (let c = 0; c < circles && objects.length < count; c++) {
    const cx = (c % columns) * 30, cy = Math.floor(c / columns) * 30;
    for (let q = 0; q < 4 && objects.length < count; q++) {
      text += `  0\nARC\n  8\n0\n 10\n${cx}\n 20\n${cy}\n 30\n0\n 40\n10\n 50\n${90 * q}\n 51\n${90 * q + 90}\n`;
      const a = (q + 0.5) * Math.PI / 2;
      objects.push({ tag: objects.length + 1, middle: [cx + 10 * Math.cos(a), cy + 10 * Math.sin(a), 0] });
    }
  }
  return { objects, text: `${text}  0\nENDSEC\n  0\nEOF\n` };
}

// ---- Running hostsim ---------------------------------------------------------------

function startHostsim(hostsim, part, dir) {
  const child = spawn(hostsim, [part, '--serve', '--quiet'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const url = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const found = out.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\//);
      if (found) resolve(found[0]);
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code) => reject(new Error(`hostsim exited with ${code}: ${err}`)));
  });
  return { child, url, exited };
}

// ---- Measuring ---------------------------------------------------------------------

const now = () => Number(process.hrtime.bigint()) / 1e6;
function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}
const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

// How many objects the page shows: its view's read-only hook, or, on the page
// that drew SVG elements, those elements.
function shownObjects(n) {
  const shown = window.hostsimView ? window.hostsimView.objectCount() : document.querySelectorAll('#scene .object').length;
  return shown === n;
}

// Where object `tag` is on the screen (halfway along it), on either page.
function screenPoint(tag) {
  if (window.hostsimView) return window.hostsimView.pointOf(tag);
  const object = document.querySelector(`#scene .object[data-tag="${tag}"]`);
  const points = object.points;
  const a = points.getItem(Math.floor((points.numberOfItems - 1) / 2));
  const b = points.getItem(Math.ceil((points.numberOfItems - 1) / 2));
  const p = new DOMPoint((a.x + b.x) / 2, (a.y + b.y) / 2).matrixTransform(document.getElementById('canvas').getScreenCTM());
  return { x: p.x, y: p.y };
}

async function frameCost(page, action, repeat) {
  const times = [];
  for (let i = 0; i < repeat; i++) {
    const t = now();
    await action(i);
    await page.evaluate(twoFrames);
    times.push(now() - t);
  }
  return median(times);
}

async function blankFrame(browser, repeat) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.setContent('<canvas style="width:100%;height:100%"></canvas>');
  await page.mouse.move(700, 450);
  const cost = await frameCost(page, () => page.mouse.wheel(0, -100), repeat);
  await page.close();
  return cost;
}

// A move that shows an element, on a page that does nothing else: what measuring an input's effect costs.
async function blankInput(browser, repeat) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.setContent('<div id="tip" hidden>tip</div>');
  await page.evaluate(() => document.addEventListener('mousemove', (e) => {
    document.getElementById('tip').hidden = e.clientX < 100;
  }));
  const times = [];
  for (let i = 0; i < repeat; i++) {
    await page.mouse.move(10, 10);
    await page.waitForFunction(() => document.getElementById('tip').hidden, null, { polling: 'raf' });
    const t = now();
    await page.mouse.move(700, 450);
    await page.waitForFunction(() => !document.getElementById('tip').hidden, null, { polling: 'raf' });
    times.push(now() - t);
  }
  await page.close();
  return median(times);
}

async function waitCount(page, count) {
  await page.waitForFunction((n) => document.getElementById('pick-count').textContent === String(n), count,
    { polling: 'raf', timeout: 120000 });
}

async function measure(browser, hostsim, dir, name, objects, repeat, extra = {}) {
  const part = path.join(dir, extra.dxf !== undefined ? `${name}.dxf` : `${name}.json`);
  if (extra.dxf !== undefined) fs.writeFileSync(part, extra.dxf);
  else fs.writeFileSync(part, JSON.stringify({ distance_tolerance: 0.001, objects, ...(extra.faces ? { faces: extra.faces } : {}) }));
  const started = now();
  const run = startHostsim(hostsim, part, dir);
  const url = await run.url;
  const served = now() - started;
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const row = { name, objects: objects.length, served };
  try {
    let t = now();
    await page.goto(url);
    await page.getByRole('heading', { name: 'Class selection' }).waitFor({ timeout: 180000 });
    await page.waitForFunction(shownObjects, objects.length, { polling: 'raf', timeout: 180000 });
    await page.evaluate(twoFrames);
    row.ready = now() - t;
    row.fromCommand = now() - started;

    const view = await page.locator('#view').boundingBox();
    const centre = { x: view.x + view.width / 2, y: view.y + view.height / 2 };
    await page.mouse.move(centre.x, centre.y);
    const work = [];
    const ownWork = () => page.evaluate(() => (window.hostsimView && window.hostsimView.frameTimes
      ? window.hostsimView.frameTimes() : null));
    row.zoom = await frameCost(page, async (i) => {
      await page.mouse.wheel(0, i % 2 ? 120 : -120);
      if (i > 0) work.push(await ownWork());
    }, repeat);
    await page.locator('#canvas').focus();
    row.pan = await frameCost(page, (i) => page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight'), repeat);
    await page.waitForTimeout(400);
    const rest = await ownWork();
    // The page's own work in a zoom's frame, and for drawing the part afresh once the view rests.
    row.work = work[0] ? median(work.map((w) => w.frame)) : NaN;
    row.redraw = rest ? rest.draw : NaN;
    await page.getByRole('button', { name: 'Fit' }).click();
    await page.evaluate(twoFrames);

    // A solid: an orbit by a right drag, a few pixels a frame, then back to the view it opened in.
    row.orbit = row.orbitWork = row.face = NaN;
    const solid = extra.faces && await page.evaluate(() => !!(window.hostsimView && window.hostsimView.rotation));
    if (solid) {
      await page.mouse.move(centre.x, centre.y);
      await page.mouse.down({ button: 'right' });
      const turns = [];
      row.orbit = await frameCost(page, async (i) => {
        await page.mouse.move(centre.x + 6 * (i + 1), centre.y + 2 * (i + 1));
        const own = await ownWork();
        turns.push(own.turn + own.frame);
      }, repeat);
      await page.mouse.up({ button: 'right' });
      row.orbitWork = median(turns);
      await page.getByRole('button', { name: 'Iso', exact: true }).click();
      await page.evaluate(twoFrames);
    }

    // An object near the middle of the drawing; an empty place in the view's margin.
    const tag = objects[Math.floor(objects.length / 2)].tag;
    const point = await page.evaluate(screenPoint, tag);
    const empty = { x: view.x + 8, y: view.y + view.height - 40 };
    const hovers = [], picks = [], unpicks = [];
    for (let i = 0; i < repeat; i++) {
      await page.mouse.move(empty.x, empty.y);
      await page.waitForFunction(() => document.getElementById('tooltip').hidden, null, { polling: 'raf' });
      t = now();
      await page.mouse.move(point.x, point.y);
      await page.waitForFunction(() => !document.getElementById('tooltip').hidden, null, { polling: 'raf' });
      hovers.push(now() - t);
      t = now();
      await page.mouse.click(point.x, point.y);
      await waitCount(page, 1);
      picks.push(now() - t);
      t = now();
      await page.mouse.click(point.x, point.y);
      await waitCount(page, 0);
      unpicks.push(now() - t);
    }
    row.hover = median(hovers);
    row.pick = median(picks);
    row.unpick = median(unpicks);

    // A solid: Alt+click on the top face of a box near the middle picks its outer loop, and again unpicks it.
    if (solid) {
      const b = extra.faces[Math.floor(extra.faces.length / 12) * 6 + 1].loops[0];
      const corner = (tag) => objects[tag - 1].points[0];
      const mid = [0, 1, 2].map((c) => (corner(b[0])[c] + corner(b[2])[c]) / 2);
      const at = await page.evaluate((p) => window.hostsimView.clientOfPart(...p), mid);
      const faces = [];
      await page.keyboard.down('Alt');
      for (let i = 0; i < repeat; i++) {
        t = now();
        await page.mouse.click(at.x, at.y);
        await waitCount(page, 4);
        faces.push(now() - t);
        await page.mouse.click(at.x, at.y);
        await waitCount(page, 0);
      }
      await page.keyboard.up('Alt');
      row.face = median(faces);
    }
    // Exact arcs: zoomed in deep on a circle (a million times), the page's time to draw the part afresh.
    row.deep = NaN;
    if (extra.dxf !== undefined && objects[0].middle && await page.evaluate(() => !!(window.hostsimView && window.hostsimView.clientOfPart))) {
      const middle = objects[Math.floor(objects.length / 2)].middle;
      const at = await page.evaluate((p) => window.hostsimView.clientOfPart(...p), middle);
      await page.mouse.move(at.x, at.y);
      for (let i = 0; i < 40; i++) await page.mouse.wheel(0, -240);
      await page.waitForFunction(() => window.hostsimView.settled(), null, { polling: 'raf' });
      await page.waitForTimeout(300);
      row.deep = (await ownWork()).draw;
      await page.getByRole('button', { name: 'Fit' }).click();
      await page.evaluate(twoFrames);
    }

    // Chain picks by Shift+click (the page that drew SVG elements has none): each try on an object of its own,
    // clicked at once, and another after the pointer rested on it; each picked chain is unpicked again.
    // Not on the solid: there the second Shift+click of a try never brings the pick count back to 0,
    // which stopped the run (left for a look of its own).
    row.chain = row.chainRested = row.chainOwn = row.chainRestedOwn = NaN;
    if (!solid && await page.evaluate(() => !!(window.hostsimView && window.hostsimView.preview))) {
      const cold = [], rested = [];
      const chainPick = async (at, times) => {
        const t0 = now();
        await page.mouse.click(at.x, at.y);
        await page.waitForFunction(() => document.getElementById('pick-count').textContent !== '0', null, { polling: 'raf' });
        times.push(now() - t0);
        row.chainSize = Number(await page.locator('#pick-count').textContent());
        await page.mouse.click(at.x, at.y);
        await waitCount(page, 0);
      };
      await page.evaluate(() => performance.clearMeasures('hostsim-chain-pick'));
      await page.keyboard.down('Shift');
      for (let i = 0; i < repeat; i++) {
        const spot = (k) => page.evaluate(screenPoint, objects[Math.floor(objects.length * k / (2 * repeat + 2))].tag);
        await chainPick(await spot(2 * i + 1), cold);
        const at = await spot(2 * i + 2);
        await page.mouse.move(at.x, at.y);
        await page.waitForTimeout(200);  // a user's pointer comes to rest before the click
        await chainPick(at, rested);
      }
      await page.keyboard.up('Shift');
      row.chain = median(cold);
      row.chainRested = median(rested);
      // The page's own measures, four a try: the pick at once, its unpick, the pick after a rest, its unpick.
      await page.evaluate(twoFrames);
      const own = await page.evaluate(() => performance.getEntriesByName('hostsim-chain-pick').map((m) => m.duration));
      row.chainOwn = median(own.filter((_, k) => k % 4 === 0));
      row.chainRestedOwn = median(own.filter((_, k) => k % 4 === 2));
    }

    // A window from corner to corner of the view: every object (once: the picks stay).
    await page.mouse.move(view.x + 3, view.y + 3);
    await page.mouse.down();
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.move(view.x + view.width - 3, view.y + view.height - 30);
    t = now();
    await page.mouse.up();
    await waitCount(page, objects.length);
    row.window = now() - t;

    const cdp = await context.newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    row.heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value / 1048576;
  } finally {
    await context.close();
    run.child.kill('SIGINT');
    await run.exited;
  }
  return row;
}

function ms(value) {
  if (Number.isNaN(value)) return '-';
  return value >= 1000 ? `${(value / 1000).toFixed(2)} s` : `${value.toFixed(1)} ms`;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [] });
  try {
    const blank = await blankFrame(browser, args.repeat), input = await blankInput(browser, args.repeat);
    await measure(browser, args.hostsim, dir, 'warm-up', lineContours(100), 1);  // the browser's first page is slower
    const drawings = args.sizes.map((n) => [`lines-${n}`, lineContours(n)]);
    if (args.curves > 0) {
      drawings.push([`arcs-${args.curves}`, curveContours(args.curves, 'arc', 17)]);
      drawings.push([`splines-${args.curves}`, curveContours(args.curves, 'spline', 33)]);
    }
    for (const n of args.dxfLines) {
      const { objects, text } = lineDrawing(n, args.seed);
      drawings.push([`dxf-lines-${n}`, objects, { dxf: text }]);
    }
    if (args.arcs > 0) {
      const { objects, text } = arcDrawing(args.arcs);
      drawings.push([`dxf-arcs-${args.arcs}`, objects, { dxf: text }]);
    }
    if (args.solid > 0) {
      const { objects, faces } = boxes(args.solid);
      drawings.push([`solid-${objects.length}`, objects, { faces }]);
    }
    console.log(`chromium ${browser.version()}, 1400 x 900; median of ${args.repeat}; seed ${args.seed}; ` +
      `on a blank page (the measuring's own cost): a wheel and two frames ${ms(blank)}, a move and what it shows ${ms(input)}`);
    console.log('| drawing | objects | address printed | page ready | from the command | zoom frame | pan frame | page work a frame | redraw at rest | hover tooltip | ' +
      'click pick | unpick | chain pick (members) | ... on the page | ... after a rest | ... on the page | window pick of all | JS heap | ' +
      'orbit frame | ... page work | face pick | redraw zoomed in deep |');
    console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
    for (const [name, objects, extra] of drawings) {
      const r = await measure(browser, args.hostsim, dir, name, objects, args.repeat, extra);
      console.log(`| ${r.name} | ${r.objects} | ${ms(r.served)} | ${ms(r.ready)} | ${ms(r.fromCommand)} | ${ms(r.zoom)} | ${ms(r.pan)} | ${ms(r.work)} | ` +
        `${ms(r.redraw)} | ${ms(r.hover)} | ` +
        `${ms(r.pick)} | ${ms(r.unpick)} | ${ms(r.chain)}${r.chainSize ? ` (${r.chainSize})` : ''} | ${ms(r.chainOwn)} | ` +
        `${ms(r.chainRested)} | ${ms(r.chainRestedOwn)} | ` +
        `${ms(r.window)} | ${r.heap.toFixed(1)} MB | ${ms(r.orbit)} | ${ms(r.orbitWork)} | ${ms(r.face)} | ${ms(r.deep)} |`);
    }
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(`page_benchmark: ${error.stack || error}`); process.exit(1); });
