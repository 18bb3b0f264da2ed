// hostsim --serve under local load: the page still loads, and every request is
// answered or closed. All on the loopback, a bounded number of connections each.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const { startHostsim, sessionReport, stepper, view } = require('./hostsim');

// The server's read timeout (page_server.cpp): a connection that sends nothing for this long is closed.
const readTimeoutMs = 2000;

// Connections that send a request line and nothing more; each's `ended` resolves when the server closes it.
// With `trickle`, each then sends a header's letter every half read timeout, so that the server never
// frees it by its read timeout, until its `stop()`.
function halfOpen(run, count, { trickle = false } = {}) {
  const url = new URL(run.url);
  return Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
    const socket = net.connect(Number(url.port), '127.0.0.1', () => {
      socket.write(`GET ${url.pathname}api/state HTTP/1.1\r\nX-Slow: `);
      resolve(socket);
    });
    socket.on('error', reject);
    socket.ended = new Promise((done) => socket.on('close', done));
    const timer = trickle ? setInterval(() => socket.write('x'), readTimeoutMs / 2) : null;
    socket.stop = () => clearInterval(timer);
    socket.on('close', socket.stop);
    socket.resume();
  })));
}

// A GET of `address` under the run's page on a connection of its own: resolves to {status, body}.
const agent = new http.Agent({ keepAlive: false, maxSockets: Infinity });
function get(run, address) {
  return new Promise((resolve, reject) => {
    http.get(new URL(address, run.url), { agent }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

async function openPage(page, run) {
  await page.goto(run.url);
  await expect(page.getByRole('heading', { name: 'Class selection' })).toBeVisible();
  await view(page, 'objectCount').toBe(16);
}

test('the page loads beside sixty half-sent requests, and Ctrl-C still ends the run', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  // Held past the read timeout: a server that waits for them before it serves the page never serves it.
  const sockets = await halfOpen(run, 60, { trickle: true });
  const started = Date.now();
  await openPage(page, run);
  // It loads in well under a second; held as they are, they would never be freed for it: a bound well above.
  expect(Date.now() - started).toBeLessThan(2 * readTimeoutMs);
  await stepper(page, testInfo)('beside-half-sent-requests');
  // Once they stop sending, the server closes each of them (it never answers half a request), and serves on.
  for (const s of sockets) s.stop();
  await Promise.all(sockets.map((s) => s.ended));
  await openPage(page, run);

  await halfOpen(run, 60);
  run.child.kill('SIGINT');
  await expect(page.locator('#ended-how')).toHaveText('Ctrl-C cancelled the selection dialog.');
  expect(await run.exited).toEqual({ code: 0, signal: null });
  const served = fs.readFileSync(path.join(run.dir, 'report.json'), 'utf8');
  expect(served).toBe(sessionReport(testInfo, [{ select: [], response: 2 }]));
});

test('the page loads beside twenty held polls, and every poll is answered', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const now = JSON.parse((await get(run, 'api/state')).body).version;
  const polls = Array.from({ length: 20 }, () => get(run, `api/state?since=${now}`));
  await openPage(page, run);
  await page.keyboard.press('Escape');
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  for (const poll of await Promise.all(polls)) {
    expect(poll.status).toBe(200);
    expect(JSON.parse(poll.body).version).toBeGreaterThanOrEqual(now);
  }
  expect((await run.exited).code).toBe(0);
});

test('the page loads while two hundred state requests arrive at once, and each is answered', async ({ page }, testInfo) => {
  const run = await startHostsim(testInfo);
  const requests = Array.from({ length: 200 }, () => get(run, 'api/state'));
  await openPage(page, run);
  const answers = await Promise.all(requests);
  expect(answers.filter((a) => a.status !== 200)).toEqual([]);
  for (const a of answers) expect(JSON.parse(a.body).part.objects).toBe(16);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#ended-how')).toHaveText('You cancelled the selection dialog.');
  expect((await run.exited).code).toBe(0);
});
