// Talking to hostsim: the state by a poll that hostsim holds open until
// something changes, the drawing once a version (with its progress), the
// answer to the open dialog, the open selection dialog's questions (a chain, a
// preview), and a last word when the page leaves.

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// This page's own name in its polls and its leaving word: a reload is another page.
const pageName = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');

// Calls onState(state) for every new state until hostsim ends the run (or stops
// answering; at once when ended() says the run has ended); then onEnd().
// onState returns at once: a drawing loading never holds the poll up.
export async function follow(onState, ended, onEnd) {
  let version = 0, failures = 0;
  while (true) {
    try {
      const response = await fetch(`api/state?since=${version}&page=${pageName}`, { cache: 'no-store' });
      if (response.status === 503) break;
      if (!response.ok) throw new Error(await response.text());
      const state = await response.json();
      failures = 0;
      if (state.version !== version) {
        version = state.version;
        onState(state);
      }
    } catch (error) {
      failures += 1;
      if (ended() || failures >= 3) break;
      await sleep(500);
    }
  }
  onEnd();
}

// The drawing's payload, calling progress(fraction) as it arrives; aborted by `signal`.
export async function fetchScene(signal, progress) {
  const response = await fetch('api/scene', { cache: 'no-store', signal });
  if (!response.ok) throw new Error(`hostsim did not send the drawing: ${response.status}`);
  const total = Number(response.headers.get('Content-Length')) || 0;
  if (!response.body || !total) return response.arrayBuffer();
  const buffer = new Uint8Array(total);
  const reader = response.body.getReader();
  let received = 0;
  while (true) {
    const { done, value } = await reader.read();
    if (done) break;
    buffer.set(value.subarray(0, Math.max(0, Math.min(value.length, total - received))), received);
    received += value.length;
    progress(Math.min(1, received / total));
  }
  return buffer.buffer;
}

// Posts the answer to dialog `id`: true once hostsim took it (or the dialog closed already).
export async function postAnswer(body) {
  const reply = await fetch('api/answer', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body) });
  if (reply.ok || reply.status === 409) return { taken: true };
  return { taken: false, why: await reply.text() };
}

// Asks the open selection dialog a question (a chain, a preview; see chain_questions.h):
// {ok: true, data} once the command's thread answered it, {ok: false, why} when hostsim refused it.
export async function postQuestion(body) {
  const reply = await fetch('api/ask', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body) });
  if (reply.ok) return { ok: true, data: await reply.json() };
  return { ok: false, why: (await reply.text()).replace(/^hostsim: /, '').trim() };
}

// Closing or reloading the page: hostsim cancels the open dialog unless the page comes back.
export function sayWhenLeaving() {
  window.addEventListener('pagehide', () => navigator.sendBeacon(`api/leaving?page=${pageName}`));
}
