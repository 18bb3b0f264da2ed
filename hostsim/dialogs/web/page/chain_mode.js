// Chain picks in the selection dialog: the host's "connected curves" intent.
//
// With "Pick whole chains" on, or on any Shift+click, a click picks or unpicks
// the whole chain of the object under the pointer: the curves connected to it
// end to end within the chain tolerance, as the host walks them. The page asks
// hostsim for the chain (the command's thread answers, from the host's index
// of ends) and adds its members, in chain order, to the picks.
//
// The picks stay one list, in order, however they were made; OK sends them as
// tags and, wherever a run of them is exactly what a chain pick gives the host
// (its members in chain order, less those picked before), as that chain pick:
// {"chain": TAG} where it stands. The host then lays the members out itself,
// in chain order, and hostsim's echo of the answer reads "chain 12 4 9", not
// thirty tags. A chain unpicked in part, or picked over, goes as its tags.
//
// The part does not change while a dialog is open, so each chain is asked for
// once a dialog and tolerance. Hovering an object in chain mode (or with Shift
// held) asks for its chain already, one question at a time, so that the click
// that follows finds it here, and draws it over the drawing as soon as it is
// here: what the click would pick.

import { postQuestion } from './transport.js';
import { readNumber } from './dialogs.js';

const $ = (id) => document.getElementById(id);

// The tolerance as the page's entry dialogs read one, and from 0 up: how far apart two ends may be and still touch.
export function readTolerance(text) {
  const value = readNumber(text);
  return value !== null && value >= 0 ? value : null;
}

export class ChainPicks {
  // `page` holds the picks (page.picks, page.pickedMask, page.scene, page.dialog);
  // changed() redraws them; refusal(i) says why object i cannot be picked (null: it can);
  // showHover(indices) draws the chain under the pointer ([]: none).
  constructor({ page, changed, hint, refusal, describe, showHover }) {
    Object.assign(this, { page, changed, hint, refusal, describe, showHover });
    this.dialog = null;
    this.chains = [];      // {tag, tolerance, members}: each chain picked, its members in chain order
    this.pending = 0;      // chains clicked and not yet here
    this.known = new Map(); // "tag tolerance": the reply to the question of that chain, as a promise
    this.hovering = false;  // a chain asked for on a hover is on its way
    this.nextHover = null;  // {tag, tolerance} of the hover after that one, to ask for next
    this.pointer = null;    // "tag tolerance" of the chain under the pointer, drawn once here
    this.waiters = [];
    this.valid = 0;        // the last chain tolerance typed that is one
    this.onTolerance = () => {};
    this.field = $('chain-tolerance');
    this.toggle = $('chain-mode');
    this.field.addEventListener('input', () => this.readField());
    this.field.addEventListener('change', () => this.readField());
  }

  // A new dialog (null: none): no chains picked, the tolerance the dialog shows.
  reset(dialog) {
    this.dialog = dialog && dialog.kind === 'selection' ? dialog : null;
    this.chains = [];
    this.known = new Map();
    this.hovering = false;
    this.nextHover = null;
    this.unhover();
    if (!this.dialog) return;
    this.valid = dialog.chain_tolerance;
    this.field.value = dialog.chain_tolerance_text;
    this.showError('');
  }

  on() { return this.toggle.checked; }

  // The chain tolerance for the preview: the last value typed that is one.
  tolerance() { return this.valid; }

  readField() {
    const value = readTolerance(this.field.value);
    if (value === null) {
      this.showError(`“${this.field.value.trim()}” is not a tolerance: type a number from 0 up, such as 0.01.`);
      return null;
    }
    this.showError('');
    if (value !== this.valid) {
      this.valid = value;
      this.onTolerance();
    }
    return value;
  }

  showError(text) {
    $('chain-error').textContent = text;
    if (text) this.field.setAttribute('aria-invalid', 'true');
    else this.field.removeAttribute('aria-invalid');
  }

  // Resolves once no chain is on its way (OK waits for the chains clicked before it).
  idle() { return this.pending ? new Promise((resolve) => this.waiters.push(resolve)) : Promise.resolve(); }

  // Picks the chain of object i, or unpicks it when i is picked; `since`, the
  // click's time stamp, starts the page's measure "hostsim-chain-pick", which
  // ends once the picks are drawn.
  async toggleAt(i, since = performance.now()) {
    const page = this.page, dialog = this.dialog;
    if (!dialog || !page.scene) return;
    const why = this.refusal(i);
    if (why) { this.hint(why); return; }
    const tolerance = this.readField();
    if (tolerance === null) {
      this.hint('The chain tolerance is not one: type a number from 0 up, then pick the chain again.');
      this.field.focus();
      return;
    }
    this.pending += 1;
    const reply = await this.chainOf(page.scene.tags[i], tolerance);
    this.pending -= 1;
    if (this.dialog === dialog) {
      this.take(i, reply, tolerance);
      requestAnimationFrame(() => performance.measure('hostsim-chain-pick', { start: since, end: performance.now() }));
    }
    if (!this.pending) this.waiters.splice(0).forEach((resolve) => resolve());
  }

  // The reply to "the chain of `tag` at `tolerance`", asked once a dialog.
  chainOf(tag, tolerance) {
    const key = `${tag} ${tolerance}`, dialog = this.dialog;
    if (!this.known.has(key)) {
      const asked = postQuestion({ dialog: dialog.id, chain: tag, tolerance })
        .catch(() => ({ ok: false, why: 'hostsim did not answer: is it still running?' }))
        .then((reply) => {
          if (!reply.ok && this.dialog === dialog) this.known.delete(key);  // asked again next time
          return reply;
        });
      this.known.set(key, asked);
    }
    return this.known.get(key);
  }

  // The pointer rests on object i in chain mode: its chain is drawn once it is here, asked for now or
  // after the one on its way.
  hover(i) {
    const tolerance = this.dialog && !this.refusal(i) ? readTolerance(this.field.value) : null;
    if (tolerance === null) { this.unhover(); return; }
    const tag = this.page.scene.tags[i], key = `${tag} ${tolerance}`;
    if (this.pointer === key) return;
    this.pointer = key;
    this.showHover([]);
    if (this.known.has(key)) this.drawWhenHere(key);
    else this.askAhead(tag, tolerance);
  }

  // The pointer is on no object, or chain mode is off: no chain drawn.
  unhover() {
    if (this.pointer === null) return;
    this.pointer = null;
    this.showHover([]);
  }

  // Asks for the chain of `tag` before any click, one question at a time: the newest hover waits its turn.
  askAhead(tag, tolerance) {
    if (this.hovering) { this.nextHover = { tag, tolerance }; return; }
    const key = `${tag} ${tolerance}`, dialog = this.dialog;
    this.hovering = true;
    this.chainOf(tag, tolerance).then(() => {
      if (this.dialog !== dialog) return;
      this.hovering = false;
      const next = this.nextHover;
      this.nextHover = null;
      if (!next) return;
      const nextKey = `${next.tag} ${next.tolerance}`;
      if (!this.known.has(nextKey)) this.askAhead(next.tag, next.tolerance);
      else if (this.pointer === nextKey) this.drawWhenHere(nextKey);
    });
    if (this.pointer === key) this.drawWhenHere(key);
  }

  // Draws the chain of `key` once its reply is here, if the pointer is still on it.
  drawWhenHere(key) {
    const dialog = this.dialog;
    this.known.get(key).then((reply) => {
      if (this.dialog !== dialog || this.pointer !== key || !reply.ok) return;
      const indexOf = this.page.scene.indexOf;
      this.showHover(reply.data.members.map((t) => indexOf.get(t)).filter((k) => k !== undefined));
    });
  }

  take(i, reply, tolerance) {
    const page = this.page;
    if (!reply.ok) { this.hint(reply.why); return; }
    const { members, closed, stopped } = reply.data;
    const name = this.describe(page.scene, i), size = `${members.length} ${members.length === 1 ? 'object' : 'objects'}`;
    const shape = members.length > 1 ? (closed ? ', closed' : ', open') : '';
    if (page.pickedMask[i] === 1) {
      const gone = new Set(members);
      page.picks = page.picks.filter((t) => !gone.has(t));
      this.hint(`The chain of ${name} unpicked: ${size}.`);
    } else {
      const picked = page.pickedMask, indexOf = page.scene.indexOf;
      for (const t of members) if (picked[indexOf.get(t)] !== 1) page.picks.push(t);
      this.chains.push({ tag: page.scene.tags[i], tolerance, members });
      // Why it is no longer, when more than its free ends stopped it: a branch,
      // a corner of a solid, an object shorter than the tolerance.
      const why = stopped && /branch|corner|shorter/.test(stopped) ? `; ${stopped}` : '';
      this.hint(`The chain of ${name} picked: ${size}${shape}${why}.`);
    }
    this.changed();
  }

  // The answer for `picks`: {picks: the tags, chains: [{position, tag, tolerance?}]}, which the host
  // turns back into exactly `picks`, in this order.
  answer(picks) {
    const byMember = new Map();
    for (const chain of this.chains) {
      for (const tag of chain.members) {
        if (!byMember.has(tag)) byMember.set(tag, []);
        byMember.get(tag).push(chain);
      }
    }
    const tags = [], chains = [], seen = new Set(), used = new Set();
    for (let k = 0; k < picks.length;) {
      let run = 0;
      for (const chain of byMember.get(picks[k]) || []) {
        if (used.has(chain)) continue;
        const gives = chain.members.filter((t) => !seen.has(t));
        if (gives.length > picks.length - k || !gives.every((t, j) => picks[k + j] === t)) continue;
        const pick = { position: tags.length, tag: chain.tag };
        if (chain.tolerance !== this.dialog.chain_tolerance) pick.tolerance = chain.tolerance;
        chains.push(pick);
        used.add(chain);
        run = gives.length;
        break;
      }
      if (!run) tags.push(picks[k]), run = 1;
      for (let j = 0; j < run; j++) seen.add(picks[k + j]);
      k += run;
    }
    return chains.length ? { picks: tags, chains } : { picks: tags };
  }
}
