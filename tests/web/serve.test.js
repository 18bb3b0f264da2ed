// hostsim --serve in a real browser: the page as its user works it.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, sessionReport, clickObject, pointOf, dragWindowAround, stepper, view, coloursAt } = require('./hostsim');

const outline = [12, 7, 1, 5, 10, 14, 3, 9];  // the plate's outline, as the test picks it
const slot = [2, 8, 11, 16];                   // the slot, in part order, as a window picks it

async function openPage(page, run) {
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(16);
}

function picks(page) { return page.locator('#pick-list li'); }

test('a session by mouse reports as the same answers given in a session file', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo, ['--svg', 'plate.svg']);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  await expect(page.getByText('Top view (XY)')).toBeVisible();
  await step('selection-opens');

  // Pass 1: three clicks, a window around the left side, two clicks more.
  for (const tag of [12, 7, 1]) await clickObject(page, tag);
  await expect(picks(page)).toHaveText(['12', '7', '1']);
  await dragWindowAround(page, [5, 10, 14], () => step('window-drawn'));
  await expect(picks(page)).toHaveText(['12', '7', '1', '5', '10', '14']);
  for (const tag of [3, 9]) await clickObject(page, tag);
  await expect(picks(page)).toHaveText(outline.map(String));
  await view(page, 'picked').toEqual([...outline].sort((a, b) => a - b));
  // Drawn so: the pick colour over a picked object, nothing over one not picked.
  await expect.poll(async () => coloursAt(page, 'picks', await pointOf(page, 12))).toContain('#d01884');
  expect(await coloursAt(page, 'picks', await pointOf(page, 6))).toEqual([]);
  // Hovering names the object under the pointer.
  const p = await pointOf(page, 6);
  await page.mouse.move(p.x, p.y);
  await expect(page.locator('#tooltip')).toHaveText('edge 6');
  await view(page, 'hovered').toBe(6);
  await step('outline-picked');
  await page.getByRole('button', { name: 'OK' }).click();

  await expect(page.getByLabel('Tolerance', { exact: true })).toBeFocused();
  await expect(page.getByLabel('Tolerance', { exact: true })).toHaveValue('0.001');
  await view(page, 'picked').toEqual([...outline].sort((a, b) => a - b));  // the host keeps the picks highlighted
  await page.getByLabel('Tolerance', { exact: true }).fill('0.01');
  await step('tolerance-typed');
  await page.getByRole('button', { name: 'OK' }).click();

  // Pass 2: the join drawn, a window around the slot (its point cannot be picked), then Cancel.
  await expect(page.getByText('pass 1: curve 17 joined from 8 objects')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'marks').toMatchObject({ numbers: 8, dots: 8, dashed: 0, rings: 0 });
  await dragWindowAround(page, [...slot, 13]);
  await expect(picks(page)).toHaveText(slot.map(String));
  await step('slot-picked');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeVisible();
  await page.getByRole('button', { name: 'Cancel' }).click();

  await expect(page.getByText('The command has ended')).toBeVisible();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the tolerance dialog.');
  await expect(page.getByText('1 joined curve created, 1 undo mark left.')).toBeVisible();
  await step('ended');
  // With an undo mark left, hostsim offers its undo until the page is closed.
  await page.close();
  expect(await run.exited).toEqual({ code: 0, signal: null });

  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  const scripted = sessionReport(testInfo, [{ select: outline }, { tolerance: 0.01 }, { select: slot }, { response: 2 }]);
  expect(served).toBe(scripted);
  expect(fs.readFileSync(path.join(run.dir, 'plate.svg'), 'utf8')).toContain('pass 1: curve 17 joined from 8 objects');
  expect(fs.readdirSync(run.dir).sort()).toEqual(['plate.svg', 'report.json']);
});

test('a point cannot be picked, by click or by window', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  await view(page, 'dimmed', 13).toBe(true);
  await view(page, 'dimmed', 12).toBe(false);
  await clickObject(page, 13);
  await expect(page.locator('#hint')).toHaveText('point 13 cannot be picked: this dialog does not admit it.');
  await dragWindowAround(page, [13]);
  await expect(picks(page)).toHaveCount(0);
  await view(page, 'picked').toEqual([]);
  await step('point-refused');
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});

test('a tolerance that is not a number is refused on the page', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const step = stepper(page, testInfo);
  const answers = [];
  page.on('request', (request) => { if (request.url().endsWith('/api/answer')) answers.push(request.postData()); });
  await openPage(page, run);
  for (const tag of [12, 7, 1, 4, 3]) await clickObject(page, tag);
  await page.keyboard.press('Enter');
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeFocused();
  expect(answers).toHaveLength(1);
  for (const text of ['abc', '', '0.01mm', '1e999']) {
    await page.getByLabel('Tolerance', { exact: true }).fill(text);
    await page.keyboard.press('Enter');
    await expect(page.getByRole('alert')).toContainText('is not a number');
    await expect(page.getByLabel('Tolerance', { exact: true })).toHaveAttribute('aria-invalid', 'true');
  }
  await step('not-a-number');
  expect(answers).toHaveLength(1);
  await page.getByLabel('Tolerance', { exact: true }).fill('1e-2');
  await page.keyboard.press('Enter');

  // The join fails: its message in a box, its picks dashed and the break ringed.
  const box = page.getByRole('alertdialog');
  await expect(box).toContainText('The curves do not connect end to end within the distance tolerance');
  await expect(page.getByText(/pass 1: join of 5 objects failed \(code 108\)/)).toBeVisible();
  await view(page, 'marks').toMatchObject({ dashed: 5, rings: 3, gaps: 1 });
  // Dashed in the failed red over the host's highlight of the same picks.
  await expect.poll(async () => coloursAt(page, 'marks', await pointOf(page, 4))).toContain('#d93025');
  expect(await coloursAt(page, 'picks', await pointOf(page, 4))).toContain('#d01884');
  await step('join-failed');
  await box.getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('#ended-how')).toContainText('The last join failed with code 108');
  expect((await run.exited).code).toBe(0);
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [12, 7, 1, 4, 3] }, { tolerance: 0.01 }]));
});

test('closing the page cancels the open dialog and leaves only the outputs', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo, ['--out', 'joined.json']);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  await clickObject(page, 7);
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeVisible();
  await step('before-closing');
  await page.close();
  expect(await run.exited).toEqual({ code: 0, signal: null });
  expect(run.stdout).toContain('Tolerance [0.001] > cancel');
  expect(fs.readdirSync(run.dir).sort()).toEqual(['joined.json', 'report.json']);
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [7] }, { response: 2 }]));
});

test('Ctrl-C cancels the open dialog as Cancel would', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  await openPage(page, run);
  await clickObject(page, 7);
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeVisible();
  run.child.kill('SIGINT');
  await expect(page.locator('#ended-how')).toHaveText('Ctrl-C cancelled the tolerance dialog: the 1 object picked in this pass is not joined.');
  await stepper(page, testInfo)('interrupted');
  expect((await run.exited).code).toBe(0);
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [7] }, { response: 2 }]));
});

test('the server answers only this run, and refuses a bad request with a 4xx', async ({ page, request }, testInfo) => {
  const run = await startHostsim(testInfo);
  const base = run.url.replace(/[0-9a-f]+\/$/, '');
  const refused = [
    { what: 'no token', url: base, status: 403, says: 'not the one hostsim printed' },
    { what: 'another token', url: `${base}0123456789abcdef0123456789abcdef/`, status: 403, says: 'not the one hostsim printed' },
    { what: 'another host name', url: run.url, headers: { Host: 'example.com' }, status: 403, says: 'answers only to 127.0.0.1' },
    { what: 'no such page', url: `${run.url}nothing`, status: 404, says: 'no such address' },
    { what: 'a bad version', url: `${run.url}api/state?since=x`, status: 400, says: 'whole number' },
  ];
  for (const r of refused) {
    const response = await request.get(r.url, { headers: r.headers || {}, maxRedirects: 0 });
    expect(response.status(), r.what).toBe(r.status);
    expect(await response.text(), r.what).toContain(r.says);
  }
  const answers = [
    { what: 'not JSON', body: '{"dialog":', status: 400 },
    { what: 'no dialog', body: '{"response":"ok","picks":[]}', status: 400 },
    { what: 'another response', body: '{"dialog":1,"response":"yes","picks":[]}', status: 400 },
    { what: 'a pick that is no tag', body: '{"dialog":1,"response":"ok","picks":[-3]}', status: 400 },
    { what: 'a dialog not open', body: '{"dialog":7,"response":"ok","picks":[]}', status: 409 },
    { what: 'sent as a form', body: 'dialog=1', type: 'application/x-www-form-urlencoded', status: 415 },
  ];
  for (const a of answers) {
    const response = await request.post(`${run.url}api/answer`, { data: a.body,
      headers: { 'Content-Type': a.type || 'application/json' } });
    expect(response.status(), a.what).toBe(a.status);
    expect(await response.text(), a.what).toMatch(/^hostsim: /);
  }
  // The dialog is still open, and answers from its page.
  await openPage(page, run);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});

test('the wheel zooms at the pointer, a middle drag and the arrow keys pan, a double click fits', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  await openPage(page, run);
  await view(page, 'settled').toBe(true);
  // Within a few pixels: the pointer sits on whole pixels, and the zoom multiplies what it is off by.
  const near = (a, b) => Math.abs(a.x - b.x) < 4 && Math.abs(a.y - b.y) < 4;
  const p = await pointOf(page, 12);
  const at = { x: Math.round(p.x), y: Math.round(p.y) };
  await page.mouse.move(at.x, at.y);
  for (let i = 0; i < 4; i++) await page.mouse.wheel(0, -200);
  await view(page, 'settled').toBe(true);
  await expect(page.locator('#zoom')).toHaveText('332%');
  expect(near(await pointOf(page, 12), at), 'the point under the pointer stays under it').toBe(true);

  const before = await pointOf(page, 12);
  await page.mouse.move(before.x + 40, before.y + 40);
  await page.mouse.down({ button: 'middle' });
  await page.mouse.move(before.x + 70, before.y + 60);
  await page.mouse.move(before.x + 100, before.y + 80);
  await page.mouse.up({ button: 'middle' });
  await view(page, 'settled').toBe(true);
  expect(near(await pointOf(page, 12), { x: before.x + 60, y: before.y + 40 }), 'the drawing follows the drag').toBe(true);
  await view(page, 'picked').toEqual([]);  // a middle drag picks nothing

  const dragged = await pointOf(page, 12);
  await page.keyboard.press('ArrowLeft');
  await view(page, 'settled').toBe(true);
  const keyed = await pointOf(page, 12);
  expect(keyed.x).toBeGreaterThan(dragged.x + 10);
  expect(Math.abs(keyed.y - dragged.y)).toBeLessThan(1);

  const box = await page.locator('#stage').boundingBox();
  await page.mouse.dblclick(box.x + 5, box.y + box.height - 5);
  await expect(page.locator('#zoom')).toHaveText('100%');
  await view(page, 'settled').toBe(true);
  expect(near(await pointOf(page, 12), p), 'the whole part in view again').toBe(true);
  await page.keyboard.press('Escape');
  expect((await run.exited).code).toBe(0);
});

// Tags far apart and out of order (a drawing's handles can be): each object is
// found by its tag, and the dialog admits what it sends, runs of tags with the
// point between them left out. The spatial index is made once the drawing is shown.
test('objects with tags far apart are found, picked and refused by their own tags', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('part');
  fs.mkdirSync(dir, { recursive: true });
  const part = path.join(dir, 'far_tags.json');
  const far = 4000000000, mid = 7000000;
  fs.writeFileSync(part, JSON.stringify({ objects: [
    { tag: far, type: 'line', points: [[0, 0, 0], [10, 0, 0]] },
    { tag: 3, type: 'line', points: [[10, 0, 0], [10, 10, 0]] },
    { tag: 5, type: 'point', points: [[2, 8, 0]] },
    { tag: mid, type: 'line', points: [[10, 10, 0], [0, 0, 0]] },
  ] }));
  const run = await startHostsim(testInfo, [], part);
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(4);
  await expect.poll(() => page.evaluate(() => performance.getEntriesByName('hostsim-scene-indexed').length)).toBe(1);
  await view(page, 'dimmed', 5).toBe(true);
  for (const tag of [far, 3, mid]) await view(page, 'dimmed', tag).toBe(false);

  const p = await pointOf(page, mid);
  await page.mouse.move(p.x, p.y);
  await expect(page.locator('#tooltip')).toHaveText(`line ${mid}`);
  await clickObject(page, far);
  await clickObject(page, 5);
  await expect(page.locator('#hint')).toHaveText('point 5 cannot be picked: this dialog does not admit it.');
  await dragWindowAround(page, [far, 3, 5, mid]);
  await expect(picks(page)).toHaveText([String(far), '3', String(mid)]);
  await expect.poll(async () => (await page.evaluate(() => window.hostsimView.picked())).sort((a, b) => a - b)).toEqual([3, mid, far]);
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});
