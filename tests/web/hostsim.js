// hostsim --serve as the browser tests use it: started on a part, its address
// read from what it prints, its outputs in the test's own folder.
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const hostsimPath = process.env.HOSTSIM;
const examples = process.env.EXAMPLES_DIR;

// Starts hostsim on the example part with --serve; resolves once it prints the page's address.
async function startHostsim(testInfo, extra = []) {
  const dir = testInfo.outputPath('run');
  fs.mkdirSync(dir, { recursive: true });
  const child = spawn(hostsimPath, [path.join(examples, 'plate.json'), '--serve', '--report',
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

// Runs hostsim on the example part with `answers` as a session file; returns the report it wrote.
function sessionReport(testInfo, answers) {
  const dir = testInfo.outputPath('session');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'session.json'), JSON.stringify({ dialogs: answers }));
  const result = spawnSync(hostsimPath, [path.join(examples, 'plate.json'), '--quiet', '--session',
    path.join(dir, 'session.json'), '--report', path.join(dir, 'report.json')], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`hostsim --session failed: ${result.stderr}`);
  return fs.readFileSync(path.join(dir, 'report.json'), 'utf8');
}

// Where object `tag` is drawn on the screen: halfway along it.
async function pointOf(page, tag) {
  return page.evaluate((tag) => {
    const object = document.querySelector(`#scene .object[data-tag="${tag}"]`);
    let x, y;
    if (object.tagName === 'circle') {
      x = object.cx.baseVal.value;
      y = object.cy.baseVal.value;
    } else {
      const points = object.points;
      const a = points.getItem(Math.floor((points.numberOfItems - 1) / 2));
      const b = points.getItem(Math.ceil((points.numberOfItems - 1) / 2));
      x = (a.x + b.x) / 2;
      y = (a.y + b.y) / 2;
    }
    const p = new DOMPoint(x, y).matrixTransform(document.getElementById('canvas').getScreenCTM());
    return { x: p.x, y: p.y };
  }, tag);
}

async function clickObject(page, tag) {
  const p = await pointOf(page, tag);
  await page.mouse.click(p.x, p.y);
}

// Drags a window with the left button around the objects `tags` (a little room on every side).
async function dragWindowAround(page, tags, snap) {
  const corners = await page.evaluate((tags) => {
    const canvas = document.getElementById('canvas');
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const tag of tags) {
      const box = document.querySelector(`#scene .object[data-tag="${tag}"]`).getBBox();
      x0 = Math.min(x0, box.x); y0 = Math.min(y0, box.y);
      x1 = Math.max(x1, box.x + box.width); y1 = Math.max(y1, box.y + box.height);
    }
    const m = canvas.getScreenCTM();
    const a = new DOMPoint(x0 - 6, y0 - 6).matrixTransform(m), b = new DOMPoint(x1 + 6, y1 + 6).matrixTransform(m);
    return { a: { x: a.x, y: a.y }, b: { x: b.x, y: b.y } };
  }, tags);
  await page.mouse.move(corners.a.x, corners.a.y);
  await page.mouse.down();
  await page.mouse.move((corners.a.x + corners.b.x) / 2, (corners.a.y + corners.b.y) / 2);
  await page.mouse.move(corners.b.x, corners.b.y);
  if (snap) await snap();
  await page.mouse.up();
}

// Saves a screenshot of the page as step `n` of the test, in the test's output folder.
function stepper(page, testInfo) {
  let n = 0;
  return async (name) => {
    n += 1;
    await page.screenshot({ path: testInfo.outputPath(`${String(n).padStart(2, '0')}-${name}.png`) });
  };
}

module.exports = { startHostsim, sessionReport, clickObject, pointOf, dragWindowAround, stepper };
