// Chain picks on the page of hostsim --serve, and the chain preview before OK.
//
// The part, in the top view (y up):
//
//                                              6 ... 15 ─7─ 15      11
//         2          3 (arc)      4             │           │       │
//       ╱    ‾‾‾‾‾‾‾‾       ──────              8           6       9 ╲ 10
//   ──1──  · 12 (a point)    (0.5 apart from 3) │           │     ╱    ╲
//                                              5 ────────── 5    9      10
//
// 1 2 3: an open chain (4 lies 0.5 beyond 3's end); 5 6 7 8: a closed square;
// 9 10 11: three lines meeting at (80, 8), a branch; 12: a point.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, sessionReport, clickObject, pointOf, stepper, view, coloursAt } = require('./hostsim');

const line = (tag, a, b) => ({ tag, type: 'line', points: [[...a, 0], [...b, 0]] });
const objects = [
  line(1, [0, 0], [10, 0]), line(2, [10, 0], [20, 6]),
  { tag: 3, type: 'arc', points: [[20, 6, 0], [25, 7, 0], [30, 6, 0]] },
  line(4, [30.5, 6], [36, 6]),
  line(5, [45, 0], [60, 0]), line(6, [60, 0], [60, 15]), line(7, [60, 15], [45, 15]), line(8, [45, 15], [45, 0]),
  line(9, [70, 0], [80, 8]), line(10, [80, 8], [90, 0]), line(11, [80, 8], [80, 20]),
  { tag: 12, type: 'point', points: [[5, 4, 0]] },
];

function writePart(testInfo) {
  const dir = testInfo.outputPath('part');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'chains.json');
  fs.writeFileSync(file, JSON.stringify({ distance_tolerance: 0.001, objects }));
  return file;
}

async function openPage(page, run) {
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(objects.length);
}

async function shiftClick(page, tag) {
  await page.keyboard.down('Shift');
  await clickObject(page, tag);
  await page.keyboard.up('Shift');
}

// The pointer off the drawing, on the side panel, so that no hover is drawn over the marks.
async function pointerAway(page) {
  const box = await page.getByRole('heading', { name: 'Passes' }).boundingBox();
  await page.mouse.move(box.x + 4, box.y + 4);
  await view(page, 'hovered').toBe(null);
}

// The preview once it shows the picks as they are now.
async function settledPreview(page) {
  await view(page, 'preview').toMatchObject({ settled: true });
  return page.evaluate(() => window.hostsimView.preview());
}

function picks(page) { return page.locator('#pick-list li'); }

test('Shift+click picks a whole chain, the preview rings its free ends, and OK joins it in one pass', async ({ page }, testInfo) => {
  const part = writePart(testInfo);
  const run = await startHostsim(testInfo, [], part);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  await expect(page.getByLabel('Chain tolerance')).toHaveValue('0.001');
  await expect(page.getByText('Shift+click, or click with “Pick whole chains” on')).toBeVisible();
  await expect(page.getByRole('status', { name: 'Chain preview' })).toContainText('Nothing picked yet.');

  // The open chain, from the middle member: all three, in chain order.
  await shiftClick(page, 2);
  await expect(picks(page)).toHaveText(['1', '2', '3']);
  await expect(page.locator('#hint')).toHaveText('The chain of line 2 picked: 3 objects, open.');
  const preview = page.getByRole('status', { name: 'Chain preview' });
  await expect(preview).toContainText('They join as one curve (open).');
  await expect(preview).toContainText('1 chain · 2 free ends ringed · 0 branches marked, at tolerance 0.001');
  await pointerAway(page);
  const open = await settledPreview(page);
  expect(open).toMatchObject({ chains: 1, joinsAsOne: true, closed: false, branches: [] });
  // Ringed where the chain ends: at 1's free end and at 3's, in the preview's colour.
  expect(open.freeEnds).toHaveLength(2);
  const ends = await page.evaluate(() => [window.hostsimView.pointOf(1), window.hostsimView.pointOf(3)]);
  const [left, right] = [...open.freeEnds].sort((a, b) => a.x - b.x);
  expect(left.x).toBeLessThan(ends[0].x);
  expect(right.x).toBeGreaterThan(ends[1].x);
  for (const end of open.freeEnds) {
    await expect.poll(() => coloursAt(page, 'canvas', { x: end.x + 6, y: end.y })).toContain('#1a73e8');
  }
  await step('open-chain-picked');

  // The square as well: two separate chains; a Shift+click on a picked member unpicks all of it.
  await shiftClick(page, 7);
  await expect(picks(page)).toHaveText(['1', '2', '3', '7', '8', '5', '6']);
  await expect(preview).toContainText('2 separate chains.');
  await step('two-chains');
  await shiftClick(page, 5);
  await expect(page.locator('#hint')).toHaveText('The chain of line 5 unpicked: 4 objects.');
  await expect(picks(page)).toHaveText(['1', '2', '3']);
  await expect(preview).toContainText('They join as one curve (open).');

  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeFocused();
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 1: curve 13 joined from 3 objects')).toBeVisible();

  // Pass 2: the square, picked whole: closed, no free end.
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await expect(preview).toContainText('Nothing picked yet.');
  await shiftClick(page, 6);
  await expect(picks(page)).toHaveText(['6', '7', '8', '5']);
  await expect(preview).toContainText('They join as one curve (closed).');
  await expect(preview).toContainText('1 chain · 0 free ends ringed');
  await pointerAway(page);
  expect(await settledPreview(page)).toMatchObject({ chains: 1, closed: true, freeEnds: [] });
  await step('closed-chain-picked');
  await page.getByRole('button', { name: 'OK' }).click();
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 2: curve 14 joined from 4 objects')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  await step('ended');
  await page.close();  // hostsim offers to undo the joins until then
  expect(await run.exited).toEqual({ code: 0, signal: null });

  // What hostsim echoed, and the report: as a session file with the same chain picks gives.
  expect(run.stdout).toContain('  > chain 2\n');
  expect(run.stdout).toContain('  > chain 6\n');
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  const scripted = sessionReport(testInfo, [{ select: [{ chain: 2 }] }, { tolerance: 0.001 }, { select: [{ chain: 6 }] },
    { tolerance: 0.001 }, { select: [], response: 2 }], part);
  expect(served).toBe(scripted);
});

test('in chain mode a branch stops a chain, a point is refused, and the chain tolerance reaches across a gap and goes with the pick', async ({ page }, testInfo) => {
  const part = writePart(testInfo);
  const run = await startHostsim(testInfo, [], part);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  const preview = page.getByRole('status', { name: 'Chain preview' });
  await page.getByRole('checkbox', { name: 'Pick whole chains' }).check();

  // The chain of 9 stops at once: two other lines meet its end. Picked with them, the branch is marked.
  await clickObject(page, 9);
  await expect(picks(page)).toHaveText(['9']);
  await expect(page.locator('#hint')).toHaveText(
    'The chain of line 9 picked: 1 object; the chain stops at a free end at 70, 0 and at a branch at 80, 8, where 3 objects meet.');
  await page.getByRole('checkbox', { name: 'Pick whole chains' }).uncheck();
  for (const tag of [10, 11]) await clickObject(page, tag);
  await expect(picks(page)).toHaveText(['9', '10', '11']);
  await expect(preview).toContainText('A branch at 80, 8.');
  await expect(preview).toContainText('1 chain · 3 free ends ringed · 1 branch marked');
  await pointerAway(page);
  const branched = await settledPreview(page);
  expect(branched.branches).toHaveLength(1);
  const corner = await page.evaluate(() => window.hostsimView.boxOf([11]));
  expect(branched.branches[0].x).toBeCloseTo(corner.x0, 0);
  expect(branched.branches[0].y).toBeCloseTo(corner.y1, 0);
  await expect.poll(() => coloursAt(page, 'canvas', branched.branches[0])).toContain('#e8710a');
  await step('branch-marked');
  for (const tag of [9, 10, 11]) await clickObject(page, tag);
  await expect(picks(page)).toHaveCount(0);
  await expect(preview).toContainText('Nothing picked yet.');

  // A point has no chain: refused as a click on it is.
  await shiftClick(page, 12);
  await expect(page.locator('#hint')).toHaveText('point 12 cannot be picked: this dialog does not admit it.');
  await expect(picks(page)).toHaveCount(0);

  // A chain tolerance that is not one is refused; 0.5 apart, 4 joins the open chain's picks at a tolerance of 1.
  const tolerance = page.getByLabel('Chain tolerance');
  for (const text of ['abc', '-1', '']) {
    await tolerance.fill(text);
    await expect(page.getByRole('alert')).toContainText('is not a tolerance: type a number from 0 up');
    await expect(tolerance).toHaveAttribute('aria-invalid', 'true');
    await shiftClick(page, 2);
    await expect(page.locator('#hint')).toHaveText('The chain tolerance is not one: type a number from 0 up, then pick the chain again.');
  }
  await expect(picks(page)).toHaveCount(0);
  await step('tolerance-refused');
  await tolerance.fill('1');
  await expect(tolerance).not.toHaveAttribute('aria-invalid');
  await shiftClick(page, 2);
  await expect(picks(page)).toHaveText(['1', '2', '3', '4']);
  // One chain at that tolerance, but the host's join keeps to the part's: the preview says it would refuse the gap.
  await expect(preview).toContainText("A gap of 0.5 at 30, 6 is wider than the part's distance tolerance, which the join keeps to.");
  await expect(preview).toContainText('at tolerance 1');
  await step('tolerance-one');
  // Back at the tolerance the dialog showed, 4 is a chain of its own, and a Shift+click unpicks it alone.
  await tolerance.fill('0.001');
  await expect(preview).toContainText('2 separate chains.');
  await shiftClick(page, 4);
  await expect(picks(page)).toHaveText(['1', '2', '3']);
  await expect(preview).toContainText('They join as one curve (open).');

  // Picked in part, the chain goes to the host as its tags; the tolerance given is the next chain tolerance.
  await page.getByRole('button', { name: 'OK' }).click();
  await page.getByLabel('Tolerance', { exact: true }).fill('0.002');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 1: curve 13 joined from 3 objects')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await expect(tolerance).toHaveValue('0.002');

  // A chain picked whole at a tolerance of its own goes as a chain pick with that tolerance.
  await tolerance.fill('1');
  await shiftClick(page, 5);
  await expect(picks(page)).toHaveText(['5', '6', '7', '8']);
  await expect(preview).toContainText('They join as one curve (closed).');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the tolerance dialog.');
  await page.close();  // hostsim offers to undo the join until then
  expect((await run.exited).code).toBe(0);
  expect(run.stdout).toContain('  > 1 2 3\n');
  expect(run.stdout).toContain('  > chain 5 tolerance 1\n');
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [1, 2, 3] }, { tolerance: 0.002 },
    { select: [{ chain: 5, tolerance: 1 }] }, { response: 2 }], part));
});

test('in chain mode, or with Shift held, the chain under the pointer is drawn before the click', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo, [], writePart(testInfo));
  const step = stepper(page, testInfo);
  await openPage(page, run);
  const hoverColour = '#000000';
  const drawnOver = async (tag) => coloursAt(page, 'canvas', await pointOf(page, tag));
  const rest = async (tag) => {
    const p = await pointOf(page, tag);
    await page.mouse.move(p.x, p.y);
    await view(page, 'hovered').toBe(tag);
  };

  // Without chain mode a hover draws the object alone.
  await rest(2);
  await expect.poll(() => drawnOver(2)).toContain(hoverColour);
  expect(await drawnOver(1)).toEqual([]);

  // In chain mode: 1 and 3 drawn as 2 is, the square not; nothing picked yet.
  await page.getByRole('checkbox', { name: 'Pick whole chains' }).check();
  await rest(2);
  for (const tag of [1, 3]) await expect.poll(() => drawnOver(tag)).toContain(hoverColour);
  expect(await drawnOver(5)).toEqual([]);
  await expect(picks(page)).toHaveCount(0);
  await step('chain-under-the-pointer');
  // On to the square's side: the square instead, and the open chain no more.
  await rest(6);
  for (const tag of [5, 7, 8]) await expect.poll(() => drawnOver(tag)).toContain(hoverColour);
  expect(await drawnOver(1)).toEqual([]);
  await pointerAway(page);
  expect(await drawnOver(5)).toEqual([]);

  // With Shift held and chain mode off, the same; the click then picks what was drawn.
  await page.getByRole('checkbox', { name: 'Pick whole chains' }).uncheck();
  await page.keyboard.down('Shift');
  await rest(10);
  await expect.poll(() => drawnOver(10)).toContain(hoverColour);
  expect(await drawnOver(9)).toEqual([]);  // a branch: 10's chain is itself
  await rest(1);
  for (const tag of [2, 3]) await expect.poll(() => drawnOver(tag)).toContain(hoverColour);
  await page.mouse.down();
  await page.mouse.up();
  await page.keyboard.up('Shift');
  await expect(picks(page)).toHaveText(['1', '2', '3']);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});

test('questions about the chains are refused when they are not well formed or the dialog is not open', async ({ request }, testInfo) => {
  const run = await startHostsim(testInfo, [], writePart(testInfo));
  const asked = [
    { what: 'a chain', body: { dialog: 1, chain: 2, tolerance: 0.001 }, status: 200 },
    { what: 'a preview', body: { dialog: 1, preview: [9, 10, 11], tolerance: 0.001 }, status: 200 },
    { what: 'no tolerance', body: { dialog: 1, chain: 2 }, status: 400 },
    { what: 'a negative tolerance', body: { dialog: 1, chain: 2, tolerance: -1 }, status: 400 },
    { what: 'both questions', body: { dialog: 1, chain: 2, preview: [2], tolerance: 1 }, status: 400 },
    { what: 'a tag that is text', body: { dialog: 1, chain: '2', tolerance: 1 }, status: 400 },
    { what: 'a pick 0', body: { dialog: 1, preview: [0], tolerance: 1 }, status: 400 },
    { what: 'another dialog', body: { dialog: 5, chain: 2, tolerance: 1 }, status: 409 },
  ];
  for (const a of asked) {
    const response = await request.post(`${run.url}api/ask`, { data: a.body });
    expect(response.status(), a.what).toBe(a.status);
    if (a.status !== 200) expect(await response.text(), a.what).toMatch(/^hostsim: /);
  }
  const chain = await request.post(`${run.url}api/ask`, { data: { dialog: 1, chain: 2, tolerance: 0.001 } });
  expect(await chain.json()).toEqual({ chain: 2, members: [1, 2, 3], closed: false,
    stopped: 'the chain stops at a free end at 0, 0 and at a free end at 30, 6' });
  const badChain = await request.post(`${run.url}api/answer`,
    { data: { dialog: 1, response: 'ok', picks: [], chains: [{ tag: 2 }] } });
  expect(badChain.status()).toBe(400);
  expect(await badChain.text()).toContain('says where it stands among the picks');
  await request.post(`${run.url}api/answer`, { data: { dialog: 1, response: 'cancel', picks: [] } });
  expect((await run.exited).code).toBe(0);
});
