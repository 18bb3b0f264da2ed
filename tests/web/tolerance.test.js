// The tolerance dialog on the page of hostsim --serve: its warnings as the value is typed, and what a
// failed pass then says, on the example plate (its corner arcs are 14.14 long, end to end).
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const { startHostsim, clickObject, stepper, view } = require('./hostsim');

async function openPage(page, run) {
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(16);
}

test('the tolerance dialog warns as the value is typed, and a failed pass says what the ordering met', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const step = stepper(page, testInfo);
  await openPage(page, run);
  for (const tag of [5, 7, 10]) await clickObject(page, tag);
  await page.keyboard.press('Enter');
  const input = page.getByLabel('Tolerance', { exact: true });
  await expect(input).toBeFocused();
  const warnings = page.locator('#entry-warnings li');
  // The value shown (the part's 0.001) tells every end apart: nothing to say.
  await expect(warnings).toHaveCount(0);

  const cases = [
    { value: '15', says: [/object 10 is shorter than the tolerance/, /the ends of 5 and 7, at \(0, 10\) and \(10, 0\), are 14\.14 apart/,
      /below 14\.14 the ends are told apart/, /here the join will fail/] },
    { value: '14', says: [] },
    { value: '-1', says: [/a tolerance of -1 is below zero/, /in the order picked/] },
    { value: '1e400', says: [] },  // not a number the dialog takes: its own error on OK, no warning
  ];
  for (const c of cases) {
    await input.fill(c.value);
    if (!c.says.length) {
      await expect(warnings).toHaveCount(0);
      continue;
    }
    for (const line of c.says) await expect(page.locator('#entry-warnings')).toContainText(line);
    await step(`warned-at-${c.value}`);
  }
  // The buttons are where they were, however many warnings.
  await input.fill('15');
  await expect(page.locator('#entry-warnings')).toContainText('14.14');
  await expect(page.getByRole('button', { name: 'OK' })).toBeInViewport();
  await page.keyboard.press('Enter');

  // The join fails as the warning said, and the pass says why: no gap that is not there.
  const box = page.getByRole('alertdialog');
  await expect(box).toContainText('The curves do not connect end to end within the distance tolerance');
  const label = page.locator('#passes li.failed');
  await expect(label).toContainText("pass 1: join of 3 objects failed (code 108): the ordering put 7 next to 5, their ends 14.14 apart (10's is nearer), a gap the join does not close");
  await expect(label.locator('.why')).toContainText('The ordering put 7 next to 5: at 15, its first point (10, 0) is 14.14 from 5');
  await expect(label).not.toContainText('chain broke');
  await step('join-failed');
  await box.getByRole('button', { name: 'OK' }).click();
  expect((await run.exited).code).toBe(0);
  const report = JSON.parse(fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8'));
  expect(report.warnings.map((w) => w.pass)).toEqual(report.warnings.map(() => 1));
  expect(report.warnings.some((w) => w.tolerance === 15 && /the ends of 5 and 7/.test(w.text))).toBe(true);
});
