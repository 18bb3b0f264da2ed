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
// usage: page_benchmark.js HOSTSIM [--sizes 1000,10000,100000] [--curves 10000] [--repeat 7]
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
  const args = { hostsim: null, sizes: [1000, 10000, 100000], curves: 10000, repeat: 7 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--sizes') args.sizes = argv[++i].split(',').filter(Boolean).map(Number);
    else if (a === '--curves') args.curves = Number(argv[++i]);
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

async function measure(browser, hostsim, dir, name, objects, repeat) {
  const part = path.join(dir, `${name}.json`);
  fs.writeFileSync(part, JSON.stringify({ distance_tolerance: 0.001, objects }));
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

    // Chain picks by Shift+click (the page that drew SVG elements has none): each try on an object of its own,
    // clicked at once, and another after the pointer rested on it; each picked chain is unpicked again.
    row.chain = row.chainRested = row.chainOwn = row.chainRestedOwn = NaN;
    if (await page.evaluate(() => !!(window.hostsimView && window.hostsimView.preview))) {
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
    console.log(`chromium ${browser.version()}, 1400 x 900; median of ${args.repeat}; ` +
      `on a blank page (the measuring's own cost): a wheel and two frames ${ms(blank)}, a move and what it shows ${ms(input)}`);
    console.log('| drawing | objects | address printed | page ready | from the command | zoom frame | pan frame | page work a frame | redraw at rest | hover tooltip | ' +
      'click pick | unpick | chain pick (members) | ... on the page | ... after a rest | ... on the page | window pick of all | JS heap |');
    console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
    for (const [name, objects] of drawings) {
      const r = await measure(browser, args.hostsim, dir, name, objects, args.repeat);
      console.log(`| ${r.name} | ${r.objects} | ${ms(r.served)} | ${ms(r.ready)} | ${ms(r.fromCommand)} | ${ms(r.zoom)} | ${ms(r.pan)} | ${ms(r.work)} | ` +
        `${ms(r.redraw)} | ${ms(r.hover)} | ` +
        `${ms(r.pick)} | ${ms(r.unpick)} | ${ms(r.chain)}${r.chainSize ? ` (${r.chainSize})` : ''} | ${ms(r.chainOwn)} | ` +
        `${ms(r.chainRested)} | ${ms(r.chainRestedOwn)} | ` +
        `${ms(r.window)} | ${r.heap.toFixed(1)} MB |`);
    }
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(`page_benchmark: ${error.stack || error}`); process.exit(1); });
