// The chain before OK: what the selection dialog's picks make at the chain
// tolerance, as the command will find it. hostsim answers from the host's own
// rule (the preview of standin/connected_curves.h): how many separate chains,
// where their free ends and branches are, and one line, "they join as one
// curve (open)" or why not. The free ends are ringed and the branches crossed
// over the drawing.
//
// Asked a moment after the picks or the tolerance change, one question at a
// time, the newest picks winning: a burst of clicks makes one or two
// questions, and the view never waits for an answer.

import { postQuestion } from './transport.js';

const $ = (id) => document.getElementById(id);
const settleMs = 80;  // after the last change, before asking

export const previewColours = { freeEnd: '#1a73e8', branch: '#e8710a' };

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

export class ChainPreview {
  constructor(renderer) {
    this.renderer = renderer;
    this.dialog = null;
    this.wanted = null;    // {picks, tolerance}: what the preview should show
    this.asking = null;    // what the question on its way asks
    this.shown = null;     // {for: wanted, data}: what is shown
    this.timer = null;
  }

  reset(dialog) {
    clearTimeout(this.timer);
    this.timer = null;
    this.dialog = dialog && dialog.kind === 'selection' ? dialog : null;
    this.wanted = this.shown = null;
    this.renderer.setMarkers([]);
    this.say('Nothing picked yet.', '');
  }

  // The picks (in order) and the tolerance the preview is to show.
  update(picks, tolerance) {
    if (!this.dialog) return;
    const w = this.wanted;
    if (w && w.tolerance === tolerance && w.picks.length === picks.length && w.picks.every((t, k) => t === picks[k])) return;
    this.wanted = { picks: picks.slice(), tolerance };
    clearTimeout(this.timer);
    this.timer = setTimeout(() => { this.timer = null; this.ask(); }, settleMs);
    $('chain-preview').setAttribute('aria-busy', 'true');
  }

  async ask() {
    if (this.asking || !this.wanted) return;
    const wanted = this.wanted, dialog = this.dialog;
    if (!wanted.picks.length) {
      this.show(wanted, null);
      return;
    }
    this.asking = wanted;
    let reply;
    try {
      reply = await postQuestion({ dialog: dialog.id, preview: wanted.picks, tolerance: wanted.tolerance });
    } catch (error) {
      reply = { ok: false, why: 'hostsim did not answer: is it still running?' };
    }
    this.asking = null;
    if (this.dialog !== dialog) return;
    if (this.wanted !== wanted) {
      if (!this.timer) this.ask();  // newer picks, and no question planned for them
      return;
    }
    if (reply.ok) this.show(wanted, reply.data);
    else this.show(wanted, null, reply.why);
  }

  // Shows what `wanted` makes (`data`; null: nothing picked, or no preview because of `why`).
  show(wanted, data, why = '') {
    this.shown = { for: wanted, data };
    $('chain-preview').removeAttribute('aria-busy');
    if (!data) {
      this.renderer.setMarkers([]);
      this.say(why ? 'No preview.' : 'Nothing picked yet.', why);
      return;
    }
    const markers = [];
    for (let k = 0; k < data.free_ends.length; k += 2) {
      markers.push({ kind: 'ring', x: data.free_ends[k], y: data.free_ends[k + 1], z: data.free_ends_z ? data.free_ends_z[k / 2] : 0,
        colour: previewColours.freeEnd, radius: 6 });
    }
    for (let k = 0; k < data.branches.length; k += 2) {
      markers.push({ kind: 'cross', x: data.branches[k], y: data.branches[k + 1], z: data.branches_z ? data.branches_z[k / 2] : 0,
        colour: previewColours.branch, radius: 6 });
    }
    this.renderer.setMarkers(markers);
    const verdict = data.verdict.charAt(0).toUpperCase() + data.verdict.slice(1);
    const parts = [plural(data.chains, 'chain', 'chains'),
      `${plural(data.free_end_count, 'free end', 'free ends')} ringed`,
      `${plural(data.branch_count, 'branch', 'branches')} marked`];
    if (data.free_end_count > data.free_ends.length / 2) parts[1] += ` (the first ${data.free_ends.length / 2})`;
    this.say(`${verdict}.`, `${parts.join(' · ')}, at tolerance ${wanted.tolerance}`);
  }

  say(verdict, detail) {
    $('preview-verdict').textContent = verdict;
    $('preview-detail').textContent = detail;
  }

  // For the test hook: whether the preview shows the newest picks, and what it shows (marks in client pixels).
  report() {
    const data = this.shown && this.shown.data;
    const settled = !!this.dialog && !this.timer && !this.asking && !!this.shown && this.shown.for === this.wanted;
    const client = (list, depths) => {
      const points = [];
      for (let k = 0; k < list.length; k += 2) points.push(this.renderer.clientOfSent(list[k], list[k + 1], depths ? depths[k / 2] : 0));
      return points;
    };
    return {
      settled,
      verdict: $('preview-verdict').textContent,
      chains: data ? data.chains : 0,
      joinsAsOne: data ? data.joins_as_one : false,
      closed: data ? data.closed : false,
      freeEnds: data ? client(data.free_ends, data.free_ends_z) : [],
      branches: data ? client(data.branches, data.branches_z) : [],
    };
  }
}
