// hostsim --serve as the browser tests use it: started on a part, its address
// read from what it prints, its outputs in the test's own folder.
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { expect } = require('@playwright/test');

const hostsimPath = process.env.HOSTSIM;
const examples = process.env.EXAMPLES_DIR;

// Starts hostsim on `part` (the example part) with --serve; resolves once it prints the page's address.
async function startHostsim(testInfo, extra = [], part = path.join(examples, 'plate.json')) {
  const dir = testInfo.outputPath('run');
  fs.mkdirSync(dir, { recursive: true });
  const child = spawn(hostsimPath, [part, '--serve', '--report',
    path.join(dir, 'report.json'), ...extra], { cwd: dir });
  const run = { child, dir, stdout: '', stderr: '' };
  run.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  child.stderr.on('data', (data) => { run.stderr += data; });
  run.url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      run.stdout += data;
      const found = run.stdout.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\//);
      if (found) resolve(found[0]);
    });
    child.on('exit', (code) => reject(new Error(`hostsim exited with ${code} before serving: ${run.stderr}`)));
  });
  return run;
}

// Runs hostsim on `part` (the example part) with `answers` as a session file; returns the report it wrote.
function sessionReport(testInfo, answers, part = path.join(examples, 'plate.json')) {
  const dir = testInfo.outputPath('session');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'session.json'), JSON.stringify({ dialogs: answers }));
  const result = spawnSync(hostsimPath, [part, '--quiet', '--session',
    path.join(dir, 'session.json'), '--report', path.join(dir, 'report.json')], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`hostsim --session failed: ${result.stderr}`);
  return fs.readFileSync(path.join(dir, 'report.json'), 'utf8');
}

// Where object `tag` is drawn on the screen: halfway along it (the page's read-only view hook says).
async function pointOf(page, tag) {
  return page.evaluate((tag) => window.hostsimView.pointOf(tag), tag);
}

async function clickObject(page, tag) {
  const p = await pointOf(page, tag);
  await page.mouse.click(p.x, p.y);
}

// Drags a window with the left button around the objects `tags` (a little room on every side).
async function dragWindowAround(page, tags, snap) {
  const box = await page.evaluate((tags) => window.hostsimView.boxOf(tags), tags);
  const a = { x: box.x0 - 6, y: box.y0 - 6 }, b = { x: box.x1 + 6, y: box.y1 + 6 };
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
  await page.mouse.move(b.x, b.y);
  if (snap) await snap();
  await page.mouse.up();
}

// What the page's view reports (see window.hostsimView in the page's main.js), polled until it passes.
function view(page, what, ...args) {
  return expect.poll(() => page.evaluate(({ what, args }) => {
    const value = window.hostsimView[what](...args);
    return Array.isArray(value) ? [...value].sort((a, b) => a - b) : value;
  }, { what, args }));
}

// The colours drawn in a square of 7 by 7 CSS pixels about a client point, on canvas `layer` ("base", "picks", "marks",
// "canvas"), as "#rrggbb" (alpha dropped) of every pixel that is not clear.
async function coloursAt(page, layer, point) {
  return page.evaluate(({ layer, point }) => {
    const canvas = document.getElementById(layer), r = canvas.getBoundingClientRect();
    const scale = canvas.width / r.width;
    const x = Math.round((point.x - r.left) * scale), y = Math.round((point.y - r.top) * scale), half = Math.ceil(3 * scale);
    const data = canvas.getContext('2d').getImageData(x - half, y - half, 2 * half + 1, 2 * half + 1).data;
    const found = new Set();
    for (let k = 0; k < data.length; k += 4) {
      if (data[k + 3] === 0) continue;
      found.add(`#${[data[k], data[k + 1], data[k + 2]].map((v) => v.toString(16).padStart(2, '0')).join('')}`);
    }
    return [...found];
  }, { layer, point });
}

// Saves a screenshot of the page as step `n` of the test, in the test's output folder.
function stepper(page, testInfo) {
  let n = 0;
  return async (name) => {
    n += 1;
    await page.screenshot({ path: testInfo.outputPath(`${String(n).padStart(2, '0')}-${name}.png`) });
  };
}

module.exports = { startHostsim, sessionReport, clickObject, pointOf, dragWindowAround, stepper, view, coloursAt };
