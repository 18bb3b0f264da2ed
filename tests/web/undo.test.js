// Undo once the command has ended: the page's button and Ctrl+Z take the joins back, the last first.
const { test, expect } = require('@playwright/test');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startHostsim, sessionReport, clickObject, dragWindowAround, stepper, view } = require('./hostsim');

const outline = [12, 7, 1, 5, 10, 14, 3, 9];
const slot = [2, 8, 11, 16];
const answers = [{ select: outline }, { tolerance: 0.01 }, { select: slot }, {}, { select: [], response: 2 }];

// The part that a session file of `dialogs` writes with --out.
function sessionPart(testInfo, dialogs) {
  const dir = testInfo.outputPath('session-part');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'session.json'), JSON.stringify({ dialogs }));
  const result = spawnSync(process.env.HOSTSIM, [path.join(process.env.EXAMPLES_DIR, 'plate.json'), '--quiet',
    '--session', path.join(dir, 'session.json'), '--out', path.join(dir, 'part.json')], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`hostsim --session failed: ${result.stderr}`);
  return fs.readFileSync(path.join(dir, 'part.json'), 'utf8');
}

// Two joins, then Cancel: the run has ended with two undo marks left.
async function joinTwiceAndCancel(page, run) {
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(16);
  for (const tag of outline) await clickObject(page, tag);
  await page.getByRole('button', { name: 'OK' }).click();
  await page.getByLabel('Tolerance', { exact: true }).fill('0.01');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 1: curve 17 joined from 8 objects')).toBeVisible();
  await dragWindowAround(page, [...slot, 13]);
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByLabel('Tolerance', { exact: true })).toBeVisible();
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.getByText('pass 2: curve 18 joined from 4 objects')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
}

test('Undo Join Curve and Ctrl+Z take the part back mark by mark, and the outputs are of the part undone', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo, ['--out', 'joined.json', '--svg', 'plate.svg']);
  const step = stepper(page, testInfo);
  await joinTwiceAndCancel(page, run);
  await expect(page.getByText('2 joined curves created, 2 undo marks left.')).toBeVisible();
  const undo = page.getByRole('button', { name: 'Undo Join Curve' });
  await expect(undo).toBeVisible();
  await expect(page.locator('#ended-outputs')).toContainText('Closing this page (or Ctrl-C) writes joined.json');
  await view(page, 'objectCount').toBe(18);
  await step('ended-with-two-marks');

  await undo.click();
  await expect(page.getByText('Undid Join Curve: curve 18, joined from 4 objects, removed; 1 undo mark left.')).toBeVisible();
  await view(page, 'objectCount').toBe(17);
  await expect(page.getByText('pass 2: curve 18 joined from 4 objects, undone')).toBeVisible();
  await view(page, 'marks').toMatchObject({ numbers: 8, dots: 8 });  // the undone pass is marked no more
  await expect(page.getByText('2 joined curves created, 1 undone, 1 undo mark left.')).toBeVisible();
  await step('slot-undone');

  await page.keyboard.press('Control+z');
  await expect(page.getByText('Undid Join Curve: curve 17, joined from 8 objects, removed; 0 undo marks left.')).toBeVisible();
  await view(page, 'objectCount').toBe(16);
  // No mark left: hostsim writes the outputs and ends on its own.
  await expect(undo).toBeHidden();
  await expect(page.locator('#ended-outputs')).toHaveText(/^Written: joined.json, .*report.json, plate.svg.$/);
  await view(page, 'marks').toMatchObject({ numbers: 0, dots: 0 });
  await step('all-undone');
  expect(await run.exited).toEqual({ code: 0, signal: null });
  expect(run.stdout).toContain('2 joined curves created, 2 undone, 0 undo marks left.\n');

  // As read, and as a session that undoes both writes it, report and all.
  expect(fs.readFileSync(path.join(run.dir, 'joined.json'), 'utf8')).toBe(sessionPart(testInfo, []));
  expect(fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8')).toBe(sessionReport(testInfo, [...answers, { undo: 2 }]));
  expect(fs.readFileSync(path.join(run.dir, 'plate.svg'), 'utf8')).toContain('pass 1: curve 17 joined from 8 objects, undone');
});

test('an undo asked twice undoes one mark, and closing the page then writes the part with that one undone', async ({ page, request }, testInfo) => {
  const run = await startHostsim(testInfo, ['--out', 'joined.json']);
  await joinTwiceAndCancel(page, run);
  const offered = await page.evaluate(async () => (await (await fetch('api/state')).json()).ended.undo);
  expect(offered).toMatchObject({ label: 'Undo Join Curve', what: 'curve 18, joined from 4 objects' });
  const ask = () => request.post(new URL('api/undo', run.url).href, { data: { undo: offered.id } });
  expect((await ask()).status()).toBe(200);
  const again = await ask();
  expect(again.status()).toBe(409);
  expect(await again.text()).toBe('hostsim: that undo is done already\n');
  await expect(page.getByText('2 joined curves created, 1 undone, 1 undo mark left.')).toBeVisible();
  // Not a dialog's answer: the page's Esc, or an answer posted, undoes nothing and ends nothing.
  const answered = await request.post(new URL('api/answer', run.url).href, { data: { dialog: offered.id + 1, response: 'cancel' } });
  expect(answered.status()).toBe(409);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('button', { name: 'Undo Join Curve' })).toBeVisible();
  await stepper(page, testInfo)('one-undone');

  await page.close();
  expect(await run.exited).toEqual({ code: 0, signal: null });
  expect(fs.readFileSync(path.join(run.dir, 'joined.json'), 'utf8')).toBe(sessionPart(testInfo, answers.slice(0, 2)));
  expect(fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8')).toBe(sessionReport(testInfo, [...answers, { undo: 1 }]));
});

test('Ctrl-C while the page offers an undo finishes the run: the outputs keep every join', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo, ['--out', 'joined.json']);
  await joinTwiceAndCancel(page, run);
  await expect(page.getByRole('button', { name: 'Undo Join Curve' })).toBeVisible();
  expect(run.stdout).toContain('The command has ended: undo on the page, or close it (or press Ctrl-C) to finish.\n');
  run.child.kill('SIGINT');
  await expect(page.locator('#ended-outputs')).toHaveText(/^Written: joined.json, /);
  await expect(page.getByRole('button', { name: 'Undo Join Curve' })).toBeHidden();
  expect(await run.exited).toEqual({ code: 0, signal: null });
  expect(fs.readFileSync(path.join(run.dir, 'joined.json'), 'utf8')).toBe(sessionPart(testInfo, answers));
});
