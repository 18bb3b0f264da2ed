// Where the page's parts sit as a run goes on: the dialog's buttons stay put however the picks, the
// preview and the tolerance's warnings grow; the hover tooltip stays in the drawing's area; a failed
// pass's message stays out of the drawing that shows why.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, clickObject, dragWindowAround, pointOf, stepper, view } = require('./hostsim');

// 199 short separate segments in a grid, and a long one down the right edge: 200 objects.
function gridPart(dir) {
  const objects = [];
  for (let k = 0; k < 199; k += 1) {
    const x = (k % 20) * 10, y = Math.floor(k / 20) * 10;
    objects.push({ tag: k + 1, type: 'line', points: [[x, y, 0], [x + 6, y, 0]] });
  }
  objects.push({ tag: 200, type: 'line', points: [[200, 0, 0], [200, 90, 0]] });
  const file = path.join(dir, 'grid.json');
  fs.writeFileSync(file, JSON.stringify({ distance_tolerance: 0.001, objects }));
  return file;
}

async function buttonBoxes(page) {
  const boxes = [];
  for (const name of ['OK', 'Back', 'Cancel']) boxes.push(await page.getByRole('button', { name, exact: true }).boundingBox());
  return boxes;
}

function rectOf(box) { return { x0: box.x, y0: box.y, x1: box.x + box.width, y1: box.y + box.height }; }
function normal(b) { return { x0: Math.min(b.x0, b.x1), y0: Math.min(b.y0, b.y1), x1: Math.max(b.x0, b.x1), y1: Math.max(b.y0, b.y1) }; }
function intersect(a, b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
function inside(a, b) { return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1; }

test('the buttons stay put as 200 picks, the preview and the warnings grow, and the tooltip keeps off the panel', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('part');
  fs.mkdirSync(dir, { recursive: true });
  const run = await startHostsim(testInfo, [], gridPart(dir));
  const step = stepper(page, testInfo);
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(200);
  const before = await buttonBoxes(page);
  await step('nothing-picked');

  // The tooltip of the object at the drawing's right edge, beside the panel, and at its bottom corner.
  const panel = rectOf(await page.locator('aside.side').boundingBox());
  const stage = rectOf(await page.locator('#stage').boundingBox());
  const edge = await pointOf(page, 200);
  const bottom = normal(await page.evaluate(() => window.hostsimView.boxOf([200])));
  for (const [name, at] of [['middle', edge], ['bottom', { x: bottom.x1 - 1, y: bottom.y1 - 2 }]]) {
    await page.mouse.move(at.x, at.y);
    await view(page, 'hovered').toBe(200);
    const tip = page.locator('#tooltip');
    await expect(tip).toBeVisible();
    const box = rectOf(await tip.boundingBox());
    expect(intersect(box, panel)).toBe(false);
    expect(inside(box, stage)).toBe(true);
    // Flipped to the pointer's left, not pushed under it.
    expect(box.x1).toBeLessThan(at.x);
    await step(`tooltip-at-the-${name}`);
  }

  // Every object by a window, then whole chains: a long list and a long preview, the buttons where they were.
  await dragWindowAround(page, Array.from({ length: 200 }, (_, k) => k + 1));
  await expect(page.locator('#pick-count')).toHaveText('200');
  expect(await buttonBoxes(page)).toEqual(before);
  await step('200-picked');
  await page.getByLabel('Pick whole chains').check();
  await page.getByLabel('Chain tolerance').fill('20');
  await page.keyboard.press('Enter');
  await expect(page.locator('#preview-verdict')).not.toHaveText('Nothing picked yet.');
  expect(await buttonBoxes(page)).toEqual(before);
  await page.getByLabel('Pick whole chains').uncheck();

  // The tolerance dialog: the buttons where the selection's were, with and without its warnings.
  await page.getByRole('button', { name: 'OK', exact: true }).click();
  const input = page.getByLabel('Tolerance', { exact: true });
  await expect(input).toBeFocused();
  expect(await buttonBoxes(page)).toEqual(before);
  await input.fill('20');
  await expect(page.locator('#entry-warnings li').first()).toBeVisible();
  expect(await buttonBoxes(page)).toEqual(before);
  await step('tolerance-warnings');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await run.exited;
});

test('a failed pass\'s message keeps out of the drawing of its members', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const step = stepper(page, testInfo);
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(16);
  for (const tag of [5, 7, 10]) await clickObject(page, tag);
  await page.keyboard.press('Enter');
  await page.getByLabel('Tolerance', { exact: true }).fill('15');
  await page.keyboard.press('Enter');
  const box = page.getByRole('alertdialog');
  await expect(box).toContainText('do not connect');
  await expect(page.locator('#passes li.failed')).toBeVisible();
  const message = rectOf(await box.boundingBox());
  const members = normal(await page.evaluate(() => window.hostsimView.boxOf([5, 7, 10])));
  expect(intersect(message, members)).toBe(false);
  expect(intersect(message, rectOf(await page.locator('#stage').boundingBox()))).toBe(false);
  expect(intersect(message, rectOf(await page.locator('#passes li.failed').boundingBox()))).toBe(false);
  await step('failed-pass-message');
  await box.getByRole('button', { name: 'OK' }).click();
  expect((await run.exited).code).toBe(0);
});

// The README's picture of the page (docs/hostsim-serve.png, copied from this test's output by hand): the
// bracket's flat outline joined by a chain pick, then its profile picked whole and a slot's chain hovered.
test('the README\'s picture: chains picked and previewed on the bracket', async ({ page }, testInfo) => {
  await page.setViewportSize({ width: 1200, height: 700 });
  const run = await startHostsim(testInfo, [], path.join(process.env.EXAMPLES_DIR, 'bracket.dxf'));
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await page.getByLabel('Pick whole chains').check();
  await clickObject(page, 84);
  await expect(page.locator('#pick-count')).toHaveText('4');
  await page.keyboard.press('Enter');
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.locator('#passes li')).toContainText('pass 1');
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await expect(page.getByLabel('Pick whole chains')).toBeChecked();
  await clickObject(page, 53);
  await expect(page.locator('#preview-verdict')).not.toHaveText('Nothing picked yet.');
  const slot = await pointOf(page, 87);
  await page.mouse.move(slot.x, slot.y);
  await view(page, 'hovered').toBe(87);
  await expect.poll(() => page.evaluate(() => window.hostsimView.preview().settled)).toBe(true);
  await page.waitForTimeout(300);
  await page.screenshot({ path: testInfo.outputPath('hostsim-serve.png') });
  // After a join the page stays, offering undo: the run is ended here.
  run.child.kill();
  await run.exited;
});
