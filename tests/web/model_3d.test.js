// hostsim --serve on a solid and on exact curves: the part in 3D (standard
// views, orbit), its edges and faces picked there, and arcs drawn as arcs
// however deep the zoom.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, sessionReport, pointOf, stepper, view, coloursAt } = require('./hostsim');

// A box 40 x 30 x 20 with a round hole through it: edges 1-4 the bottom, 5-8 the top, 9-12 the
// uprights, 13 and 14 the hole's top and bottom circles, 15 its seam; faces 1 bottom, 2 top, 3 front
// (y = 0), 4 right (x = 40), 5 back, 6 left, 7 the hole's cylinder.
const box = path.join(__dirname, 'box_with_hole.json');

async function openBox(page, testInfo, extra = []) {
  const run = await startHostsim(testInfo, extra, box);
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(15);
  await view(page, 'settled').toBe(true);
  return run;
}

const partPoint = (page, x, y, z) => page.evaluate(([x, y, z]) => window.hostsimView.clientOfPart(x, y, z), [x, y, z]);
const picks = (page) => page.locator('#pick-list li');

test('a solid opens in the isometric view; Top, Front, Right and Iso, and their keys, show the standard views', async ({ page }, testInfo) => {
  const run = await openBox(page, testInfo);
  const step = stepper(page, testInfo);
  await view(page, 'viewName').toBe('isometric');
  await expect(page.locator('#plane')).toHaveText('Isometric view');
  await expect(page.getByRole('list', { name: 'Faces' }).getByRole('button')).toHaveCount(7);
  await step('isometric');

  // Each view puts the box's corners where that view shows them (y grows down the screen).
  const near = (a, b) => Math.abs(a.x - b.x) < 1 && Math.abs(a.y - b.y) < 1;
  const views = [
    ['Top', 'top', 'Top view (XY)', async () => {
      const [a, b, d, e] = await Promise.all([partPoint(page, 0, 0, 0), partPoint(page, 40, 0, 0), partPoint(page, 0, 30, 0), partPoint(page, 0, 0, 20)]);
      expect(b.x - a.x).toBeGreaterThan(0);
      expect(a.y - d.y).toBeCloseTo(((b.x - a.x) * 30) / 40, 3);
      expect(near(a, e)).toBe(true);  // z is seen end on
    }],
    ['Front', 'front', 'Front view (XZ)', async () => {
      const [a, b, d, e] = await Promise.all([partPoint(page, 0, 0, 0), partPoint(page, 40, 0, 0), partPoint(page, 0, 30, 0), partPoint(page, 0, 0, 20)]);
      expect(near(a, d)).toBe(true);  // y is seen end on
      expect(a.y - e.y).toBeCloseTo(((b.x - a.x) * 20) / 40, 3);
    }],
    ['Right', 'right', 'Right view (YZ)', async () => {
      const [a, b, d, e] = await Promise.all([partPoint(page, 0, 0, 0), partPoint(page, 40, 0, 0), partPoint(page, 0, 30, 0), partPoint(page, 0, 0, 20)]);
      expect(near(a, b)).toBe(true);  // x is seen end on
      expect(d.x - a.x).toBeGreaterThan(0);
      expect(a.y - e.y).toBeCloseTo(((d.x - a.x) * 20) / 30, 3);
    }],
    ['Iso', 'isometric', 'Isometric view', async () => {
      const [a, b, d, e] = await Promise.all([partPoint(page, 0, 0, 0), partPoint(page, 40, 0, 0), partPoint(page, 0, 30, 0), partPoint(page, 0, 0, 20)]);
      // x runs down to the right, y up to the right, z straight up, at the isometric angles.
      expect(Math.atan2(a.y - b.y, b.x - a.x) * 180 / Math.PI).toBeCloseTo(-30, 3);
      expect(Math.atan2(a.y - d.y, d.x - a.x) * 180 / Math.PI).toBeCloseTo(30, 3);
      expect(Math.abs(e.x - a.x)).toBeLessThan(1e-6);
    }],
  ];
  for (const [button, name, plane, check] of views) {
    await page.getByRole('button', { name: button, exact: true }).click();
    await view(page, 'viewName').toBe(name);
    await expect(page.locator('#plane')).toHaveText(plane);
    await expect(page.getByRole('button', { name: button, exact: true })).toHaveAttribute('aria-pressed', 'true');
    await check();
    await view(page, 'settled').toBe(true);
    await step(`view-${name}`);
  }
  // The keys, over the drawing.
  await page.locator('#canvas').focus();
  for (const [key, name] of [['f', 'front'], ['r', 'right'], ['t', 'top'], ['i', 'isometric']]) {
    await page.keyboard.press(key);
    await view(page, 'viewName').toBe(name);
  }
  // In the front view the status bar reads x and z under the pointer.
  await page.keyboard.press('f');
  const p = await partPoint(page, 10, 0, 5);
  await page.mouse.move(p.x, p.y);
  await expect(page.locator('#where')).toHaveText(/^x 10\.\d+\s+z 5\.\d+$/);
  await page.keyboard.press('Escape');
  expect((await run.exited).code).toBe(0);
});

test('a right drag orbits, and edges are hovered and picked in the orbited view; a flat part does not orbit', async ({ page }, testInfo) => {
  const run = await openBox(page, testInfo);
  const step = stepper(page, testInfo);
  const before = await page.evaluate(() => window.hostsimView.rotation());
  const box = await page.locator('#canvas').boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button: 'right' });
  for (let k = 1; k <= 8; k++) await page.mouse.move(from.x + 8 * k, from.y + 3 * k);
  await page.mouse.up({ button: 'right' });
  await view(page, 'viewName').toBe(null);
  await expect(page.locator('#plane')).toHaveText('Orbited view');
  const after = await page.evaluate(() => window.hostsimView.rotation());
  expect(after).not.toEqual(before);
  // Still a rotation: its rows unit and square to one another.
  const row = (k) => after.slice(3 * k, 3 * k + 3), dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  for (const [a, b, want] of [[0, 0, 1], [1, 1, 1], [2, 2, 1], [0, 1, 0], [1, 2, 0], [0, 2, 0]]) expect(dot(row(a), row(b))).toBeCloseTo(want, 9);
  expect(await picks(page).count()).toBe(0);  // a drag of the right button picks nothing
  await view(page, 'settled').toBe(true);

  // Edge 11 (an upright), hovered and picked where the orbited view shows it; edge 13, a circle, too.
  for (const tag of [11, 13]) {
    const p = await pointOf(page, tag);
    await page.mouse.move(p.x, p.y);
    await view(page, 'hovered').toBe(tag);
    await page.mouse.click(p.x, p.y);
  }
  await expect(picks(page)).toHaveText(['11', '13']);
  await expect(page.locator('#tooltip')).toHaveText('edge 13 · body 1 · faces 2, 7');
  await expect.poll(async () => coloursAt(page, 'picks', await pointOf(page, 11))).toContain('#d01884');
  await step('orbited-two-picked');
  await page.keyboard.press('Escape');
  expect((await run.exited).code).toBe(0);

  // The plate, flat: the top view as it always was, no view buttons, and a right drag changes nothing.
  const plate = await startHostsim(testInfo);
  await page.goto(plate.url);
  await view(page, 'objectCount').toBe(16);
  await expect(page.locator('#views')).toBeHidden();
  await expect(page.locator('#faces-card')).toBeHidden();
  await expect(page.getByText('Top view (XY)')).toBeVisible();
  const at = await pointOf(page, 12);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(at.x + 60, at.y + 30);
  await page.mouse.up({ button: 'right' });
  expect(await page.evaluate(() => window.hostsimView.rotation())).toEqual([1, 0, 0, 0, 1, 0, 0, 0, 1]);
  expect(await pointOf(page, 12)).toEqual(at);
  await page.keyboard.press('Escape');
  expect((await plate.exited).code).toBe(0);
});

// Boxes of 10 x 6 x 4 on a grid, 12 edges and 6 faces each, until there are `count` edges.
function writeBoxes(testInfo, count) {
  const objects = [], faces = [];
  const n = Math.ceil(count / 12), columns = Math.ceil(Math.sqrt(n));
  for (let b = 0; b < n; b++) {
    const ox = (b % columns) * 16, oy = Math.floor(b / columns) * 10, oz = (b % 7) * 2, first = objects.length + 1;
    const c = [[0, 0, 0], [10, 0, 0], [10, 6, 0], [0, 6, 0], [0, 0, 4], [10, 0, 4], [10, 6, 4], [0, 6, 4]].map(([x, y, z]) => [ox + x, oy + y, oz + z]);
    for (const [p, q] of [[0, 1], [1, 2], [2, 3], [3, 0], [4, 5], [5, 6], [6, 7], [7, 4], [0, 4], [1, 5], [2, 6], [3, 7]]) {
      objects.push({ tag: objects.length + 1, type: 'edge', points: [c[p], c[q]], body: b + 1 });
    }
    for (const loop of [[0, 1, 2, 3], [4, 5, 6, 7], [0, 9, 4, 8], [1, 10, 5, 9], [2, 11, 6, 10], [3, 8, 7, 11]]) {
      faces.push({ body: b + 1, loops: [loop.map((k) => first + k)] });
    }
  }
  const dir = testInfo.outputPath('part');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'boxes.json');
  fs.writeFileSync(file, JSON.stringify({ objects, faces }));
  return { file, count: objects.length, faces: faces.length };
}

test('a solid of 100 000 edges orbits as quick lines, is drawn crisp once the drag rests, and its edges and faces pick', async ({ page }, testInfo) => {
  test.setTimeout(120000);
  const boxes = writeBoxes(testInfo, 100000);
  const run = await startHostsim(testInfo, [], boxes.file);
  const step = stepper(page, testInfo);
  await page.goto(run.url);
  await view(page, 'objectCount').toBe(boxes.count);
  await view(page, 'settled').toBe(true);
  await expect(page.locator('#face-count')).toHaveText(String(boxes.faces));
  await expect(page.locator('#face-list li.more')).toHaveText(`and ${boxes.faces - 200} more`);
  await step('isometric');
  const box = await page.locator('#canvas').boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button: 'right' });
  for (let k = 1; k <= 6; k++) await page.mouse.move(from.x + 10 * k, from.y + 4 * k);
  await view(page, 'quick').toBe(true);
  await step('orbiting-quick');
  await page.mouse.up({ button: 'right' });
  await view(page, 'quick').toBe(false);
  await view(page, 'settled').toBe(true);
  await step('orbited-crisp');
  // The middle box's upright, hovered and picked in the view it was turned to.
  const tag = Math.floor(boxes.count / 24) * 12 + 10;
  const p = await pointOf(page, tag);
  await page.mouse.move(p.x + 30, p.y + 30);
  await page.mouse.move(p.x, p.y);
  await expect(page.locator('#tooltip')).toHaveText(/^edge \d+ · body \d+ · faces \d+, \d+$/);
  await page.mouse.click(p.x, p.y);
  await expect(page.locator('#pick-count')).toHaveText('1');
  // Alt+click on the middle of that box's top face picks the outer loop of the face nearest there: four edges
  // more (three when the upright is one of them).
  const b = Math.floor(boxes.count / 24), columns = Math.ceil(Math.sqrt(boxes.count / 12));
  const top = await partPoint(page, (b % columns) * 16 + 5, Math.floor(b / columns) * 10 + 3, (b % 7) * 2 + 4);
  await page.keyboard.down('Alt');
  await page.mouse.click(top.x, top.y);
  await page.keyboard.up('Alt');
  await expect(page.locator('#pick-count')).toHaveText(/^[45]$/);
  await view(page, 'settled').toBe(true);
  await step('edge-and-face-picked');
  await page.keyboard.press('Escape');
  expect((await run.exited).code).toBe(0);
});

test('Alt+click on a face picks its outer loop, Alt+Shift+click every loop, and the join is the one a session gets', async ({ page }, testInfo) => {
  const run = await openBox(page, testInfo);
  const step = stepper(page, testInfo);

  // The top face, in the isometric view: shaded under the pointer while Alt is held, named in the tooltip.
  const top = await partPoint(page, 5, 5, 20);
  await page.keyboard.down('Alt');
  await page.mouse.move(top.x, top.y);
  await view(page, 'shadedFace').toBe(2);
  await expect(page.locator('#tooltip')).toHaveText('face 2 · body 1 · 4 edges, 1 hole');
  await step('top-face-shaded');
  await page.mouse.click(top.x, top.y);
  await expect(picks(page)).toHaveText(['5', '6', '7', '8']);
  await expect(page.locator('#hint')).toHaveText('The edges of the outer loop of face 2 picked: 4 edges.');
  await page.mouse.click(top.x, top.y);
  await expect(picks(page)).toHaveCount(0);
  await page.keyboard.down('Shift');
  await page.mouse.click(top.x, top.y);
  await page.keyboard.up('Shift');
  await expect(picks(page)).toHaveText(['5', '6', '7', '8', '13']);
  // Inside the hole there is no top face: what is under the pointer there is the hole's far side.
  const hole = await partPoint(page, 20, 15, 20);
  expect(await page.evaluate(([x, y]) => window.hostsimView.faceAt(x, y), [hole.x, hole.y])).not.toBe(2);
  await page.mouse.click(top.x, top.y);  // Alt alone: the outer loop, all picked, unpicked
  await page.keyboard.up('Alt');
  await expect(picks(page)).toHaveText(['13']);
  await page.mouse.click((await pointOf(page, 13)).x, (await pointOf(page, 13)).y);
  await expect(picks(page)).toHaveCount(0);

  // In the front view the front face hides the back one and the hole: the nearer face is picked.
  await page.getByRole('button', { name: 'Front', exact: true }).click();
  const front = await partPoint(page, 20, 0, 10);
  expect(await page.evaluate(([x, y]) => window.hostsimView.faceAt(x, y), [front.x, front.y])).toBe(3);
  // "Pick face loops" on: a plain click picks the face.
  await page.getByLabel('Pick face loops').check();
  await page.mouse.click(front.x, front.y);
  await expect(picks(page)).toHaveText(['1', '10', '5', '9']);
  await page.getByLabel('Pick face loops').uncheck();
  await page.mouse.click(front.x, front.y);  // no face mode: on no edge, nothing
  await expect(picks(page)).toHaveCount(4);
  // The list of faces picks too: face 3 again unpicks it, face 2 picks the top's loop.
  await page.getByRole('list', { name: 'Faces' }).getByRole('button', { name: /^face 3 /, exact: false }).click();
  await expect(picks(page)).toHaveCount(0);
  await page.getByRole('list', { name: 'Faces' }).getByRole('button', { name: /^face 2 / }).click();
  await expect(picks(page)).toHaveText(['5', '6', '7', '8']);
  await expect(page.getByRole('status', { name: 'Chain preview' })).toContainText('They join as one curve (closed).');
  await step('front-top-loop-picked');

  await page.getByRole('button', { name: 'OK' }).click();
  await page.getByLabel('Tolerance', { exact: true }).fill('0.01');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 1: curve 16 joined from 4 objects')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'viewName').toBe('front');  // the new drawing keeps the view
  await page.getByRole('button', { name: 'Iso', exact: true }).click();
  await view(page, 'marks').toMatchObject({ numbers: 4, dots: 4 });
  await view(page, 'settled').toBe(true);
  await step('joined-in-iso');
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  // With an undo mark left, hostsim offers its undo until the page is closed.
  await page.close();
  expect((await run.exited).code).toBe(0);
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [5, 6, 7, 8] }, { tolerance: 0.01 }, { select: [], response: 2 }], box));
});

// A DXF drawing of `entities` (each a list of [group code, value] pairs), in the test's folder.
function writeDrawing(testInfo, name, entities) {
  const dir = testInfo.outputPath('drawing');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.dxf`);
  const pairs = [[0, 'SECTION'], [2, 'ENTITIES'], ...entities.flat(), [0, 'ENDSEC'], [0, 'EOF']];
  const text = (v) => (typeof v === 'number' ? (Number.isInteger(v) ? v.toFixed(1) : String(v)) : v);
  fs.writeFileSync(file, pairs.map(([code, value]) => `${String(code).padStart(3)}\n${code >= 70 && code < 80 ? value : text(value)}\n`).join(''));
  return file;
}

const degrees = Math.PI / 180;
// Exact curves as drawings give them, each with its true point at s, and the s halfway between two of the
// points hostsim keeps for it (an arc's every 5 degrees, a spline's 8 a span), where a chord is far off it.
const curves = [
  { name: 'a circle of radius 1000', kind: /^arc \d+/,
    entities: [[[0, 'CIRCLE'], [8, '0'], [10, 0], [20, 0], [30, 0], [40, 1000]],
      [[0, 'LINE'], [8, '0'], [10, -1000], [20, 0], [30, 0], [11, 1000], [21, 0], [31, 0]]],
    at: (s) => [1000 * Math.cos(s), 1000 * Math.sin(s)], middle: 87.5 * degrees, span: 0.0005 },
  { name: 'a rational spline, a quarter circle of radius 300', kind: /^spline \d+/,
    entities: [[[0, 'SPLINE'], [8, '0'], [70, 12], [71, 2], [72, 6], [73, 3], [74, 0],
      ...[0, 0, 0, 1, 1, 1].map((k) => [40, k]),
      ...[[300, 0, 1], [300, 300, Math.SQRT1_2], [0, 300, 1]].flatMap(([x, y, w]) => [[10, x], [20, y], [30, 0], [41, w]])]],
    at: (u) => {
      const b = [(1 - u) ** 2, 2 * u * (1 - u) * Math.SQRT1_2, u * u], w = b[0] + b[1] + b[2];
      return [(300 * b[0] + 300 * b[1]) / w, (300 * b[1] + 300 * b[2]) / w];
    }, middle: 0.5 + 1 / 16, span: 0.0004 },
  { name: 'half an ellipse of 600 by 300', kind: /^conic \d+/,
    entities: [[[0, 'ELLIPSE'], [8, '0'], [10, 0], [20, 0], [30, 0], [11, 600], [21, 0], [31, 0], [40, 0.5], [41, 0], [42, Math.PI]]],
    at: (s) => [600 * Math.cos(s), 300 * Math.sin(s)], middle: 87.5 * degrees, span: 0.0008 },
];

for (const curve of curves) {
  test(`zoomed in deep on ${curve.name}, the page draws the curve, not the chords of its points`, async ({ page }, testInfo) => {
    const run = await startHostsim(testInfo, [], writeDrawing(testInfo, 'curve', curve.entities));
    const step = stepper(page, testInfo);
    await page.goto(run.url);
    await view(page, 'objectCount').toBe(curve.entities.length);
    await view(page, 'settled').toBe(true);
    await expect(page.locator('#views')).toBeHidden();
    await step('fit');

    const [mx, my] = curve.at(curve.middle);
    const on = await partPoint(page, mx, my, 0);
    await page.mouse.move(on.x, on.y);
    for (let i = 0; i < 14; i++) await page.mouse.wheel(0, -240);
    await view(page, 'settled').toBe(true);
    await step('zoomed-in');
    const perUnit = await page.evaluate(() => {
      const a = window.hostsimView.clientOfPart(0, 0, 0), b = window.hostsimView.clientOfPart(1, 0, 0);
      return b.x - a.x;
    });
    expect(perUnit).toBeGreaterThan(30);
    // Along the true curve across the view, every sampled point is inked.
    const box = await page.locator('#canvas').boundingBox();
    let inked = 0, sampled = 0;
    for (let k = -10; k <= 10; k++) {
      const [x, y] = curve.at(curve.middle + k * curve.span);
      const p = await partPoint(page, x, y, 0);
      if (p.x < box.x + 10 || p.x > box.x + box.width - 10 || p.y < box.y + 10 || p.y > box.y + box.height - 10) continue;
      sampled += 1;
      if ((await coloursAt(page, 'base', p)).some((c) => c !== '#ffffff')) inked += 1;
    }
    expect(sampled).toBeGreaterThan(10);
    expect(inked).toBe(sampled);
    // A few pixels off the curve, towards its inside, nothing: a chord of its points would be there.
    const [ix, iy] = curve.at(curve.middle);
    const inside = await partPoint(page, ix * (1 - 8 / perUnit / Math.hypot(ix, iy)), iy * (1 - 8 / perUnit / Math.hypot(ix, iy)), 0);
    expect((await coloursAt(page, 'base', inside)).filter((c) => c !== '#ffffff')).toEqual([]);
    // Hovered and picked where it is drawn (the pointer's whole pixel, a fraction off it at fit, is far off now).
    const here = await partPoint(page, mx, my, 0);
    await page.mouse.move(here.x + 40, here.y + 40);
    await page.mouse.move(here.x, here.y);
    await expect(page.locator('#tooltip')).toHaveText(curve.kind);
    expect(await page.evaluate(() => window.hostsimView.segments())).toBeLessThan(5000);
    await page.mouse.click(here.x, here.y);
    await expect(picks(page)).toHaveCount(1);
    await expect.poll(async () => coloursAt(page, 'picks', here)).toContain('#d01884');
    await step('picked');
    await page.keyboard.press('Escape');
    expect((await run.exited).code).toBe(0);
  });
}
