// hostsim --serve on a drawing of a real size: 100 000 line segments in closed
// contours, generated into the test's own folder. What the user does on the
// small part works here too; the screenshots show how it looks.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, pointOf, stepper, view, coloursAt } = require('./hostsim');

const contours = 1000, side = 25;  // 1000 squares of 4 x 25 unit segments
const count = contours * 4 * side;

function writePart(testInfo) {
  const objects = [];
  const columns = Math.ceil(Math.sqrt(contours));
  let tag = 1;
  for (let c = 0; c < contours; c++) {
    let x = (c % columns) * 40, y = Math.floor(c / columns) * 40;
    for (const [dx, dy] of [[1, 0], [0, 1], [-1, 0], [0, -1]]) {
      for (let k = 0; k < side; k++, x += dx, y += dy) {
        objects.push({ tag: tag++, type: 'line', points: [[x, y, 0], [x + dx, y + dy, 0]] });
      }
    }
  }
  const dir = testInfo.outputPath('part');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'contours.json');
  fs.writeFileSync(file, JSON.stringify({ distance_tolerance: 0.001, objects }));
  return file;
}

test.use({ viewport: { width: 1400, height: 900 } });

// hostsim on the contours, and the page open on them, drawn whole.
async function openContours(page, testInfo) {
  const run = await startHostsim(testInfo, [], writePart(testInfo));
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(count);
  await view(page, 'settled').toBe(true);
  return run;
}

// A left-button window from corner to corner of the drawing, at fit. Until
// the fitted view is drawn the canvas may still show the last one scaled, and
// so be another size: the window is drawn once it has settled.
async function windowAroundAll(page) {
  await page.getByRole('button', { name: 'Fit' }).click();
  await view(page, 'settled').toBe(true);
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + 2, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2);
  await page.mouse.up();
  return box;
}

test('a drawing of 100 000 objects is shown, hovered, picked and unpicked, and picked whole by a window', async ({ page }, testInfo) => {
  test.setTimeout(120000);
  const run = await openContours(page, testInfo);
  const step = stepper(page, testInfo);
  await step('fit');

  // The middle contour's first segment: hovered, named, picked, unpicked.
  const tag = (contours / 2) * 4 * side + 1;
  const p = await pointOf(page, tag);
  await page.mouse.move(p.x, p.y);
  await expect(page.locator('#tooltip')).toHaveText(/^line \d+$/);
  const hovered = await page.evaluate(() => window.hostsimView.hovered());
  await page.mouse.click(p.x, p.y);
  await expect(page.locator('#pick-list li')).toHaveText([String(hovered)]);
  await view(page, 'picked').toEqual([hovered]);
  await page.mouse.click(p.x, p.y);
  await expect(page.locator('#pick-count')).toHaveText('0');

  // Zoomed in at the pointer far enough to tell the segments apart: each is drawn, and picked alone.
  for (let i = 0; i < 12; i++) await page.mouse.wheel(0, -240);
  await view(page, 'settled').toBe(true);
  const q = await pointOf(page, tag + 3);
  await page.mouse.click(q.x, q.y);
  await expect(page.locator('#pick-list li')).toHaveText([String(tag + 3)]);
  await expect.poll(async () => coloursAt(page, 'picks', await pointOf(page, tag + 3))).toContain('#d01884');
  await view(page, 'settled').toBe(true);
  await step('zoomed-one-picked');
  await page.mouse.click(q.x, q.y);
  await expect(page.locator('#pick-count')).toHaveText('0');

  // Back to the whole drawing, and a window around all of it.
  const box = await windowAroundAll(page);
  await expect(page.locator('#pick-count')).toHaveText(String(count));
  await expect(page.locator('#hint')).toHaveText(`The window picked ${count} objects.`);
  await expect(page.locator('#pick-list li.more')).toHaveText(`and ${count - 100} more`);
  await view(page, 'settled').toBe(true);
  expect((await page.evaluate(() => window.hostsimView.picked())).length).toBe(count);
  await step('all-picked');

  // The picks stay through a zoom and the redraw after it.
  await page.mouse.move(box.x + box.width / 3, box.y + box.height / 3);
  for (let i = 0; i < 6; i++) await page.mouse.wheel(0, -240);
  await view(page, 'settled').toBe(true);
  await expect(page.locator('#pick-count')).toHaveText(String(count));
  await step('all-picked-zoomed');
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});

test('the drawing is drawn at the screen\'s pixel ratio', async ({ browser }, testInfo) => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  const run = await startHostsim(testInfo);
  await page.goto(run.url);
  await view(page, 'objectCount').toBe(16);
  await view(page, 'settled').toBe(true);
  const sizes = await page.evaluate(() => [...document.querySelectorAll('#stage canvas')].map((c) =>
    [c.width, c.height, Math.round(c.getBoundingClientRect().width * 2), Math.round(c.getBoundingClientRect().height * 2)]));
  for (const [w, h, cssW, cssH] of sizes) expect([w, h]).toEqual([cssW, cssH]);
  await stepper(page, testInfo)('plate-at-twice');
  await page.keyboard.press('Escape');
  expect((await run.exited).code).toBe(0);
  await context.close();
});

test('at 100 000 objects a Shift+click picks a whole contour, and the preview of every contour counts them', async ({ page }, testInfo) => {
  test.setTimeout(120000);
  const run = await openContours(page, testInfo);
  const step = stepper(page, testInfo);

  // The middle contour, from its first segment: all its 100 segments, closed.
  const first = (contours / 2) * 4 * side + 1;
  const p = await pointOf(page, first);
  await page.keyboard.down('Shift');
  await page.mouse.click(p.x, p.y);
  await page.keyboard.up('Shift');
  await expect(page.locator('#pick-count')).toHaveText(String(4 * side));
  const preview = page.getByRole('status', { name: 'Chain preview' });
  await expect(preview).toContainText('They join as one curve (closed).');
  const contour = Array.from({ length: 4 * side }, (_, k) => first + k);
  await view(page, 'picked').toEqual(contour);
  await view(page, 'settled').toBe(true);
  await step('contour-picked');
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -240);
  await view(page, 'settled').toBe(true);
  await step('contour-picked-zoomed');

  // Every segment by a window: a thousand separate chains, none with a free end.
  await windowAroundAll(page);
  await expect(page.locator('#pick-count')).toHaveText(String(count));
  await expect(preview).toContainText(`${contours} separate chains.`);
  await expect(preview).toContainText('1000 chains · 0 free ends ringed · 0 branches marked');
  await view(page, 'settled').toBe(true);
  await step('every-contour-previewed');
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});
