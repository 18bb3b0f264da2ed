// The side panel: the open dialog (selection, tolerance entry, message, or
// the run's end), the picks, the passes, the listing window and the system log.
//
// Each kind of dialog is one entry of `kinds` below: how it shows, what OK
// sends, and what Enter does; a new kind of dialog is a new entry.

const $ = (id) => document.getElementById(id);

// A real number as a host's real-entry dialog reads it.
export function readNumber(text) {
  const word = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(word)) return null;
  const value = Number(word);
  return Number.isFinite(value) ? value : null;
}

const shownPicks = 100;  // more are counted, not listed: a window pick of the whole part lists no 100 000 names

export function renderPicks(picks) {
  const list = $('pick-list');
  const items = picks.slice(0, shownPicks).map((tag) => {
    const item = document.createElement('li');
    item.textContent = tag;
    return item;
  });
  if (picks.length > shownPicks) {
    const more = document.createElement('li');
    more.className = 'more';
    more.textContent = `and ${picks.length - shownPicks} more`;
    items.push(more);
  }
  list.replaceChildren(...items);
  $('pick-count').textContent = picks.length;
}

// What the value typed makes of the picks, as hostsim warns of it: ambiguous
// ends, picks shorter than it, a value that is no tolerance, and what the command will do.
export function renderEntryWarnings(lines) {
  $('entry-warnings').replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

export const kinds = {
  selection: {
    card: true,
    show(dialog, state) {
      $('dialog-title').textContent = dialog.title && dialog.title !== dialog.prompt ? dialog.title : 'Class selection';
      $('dialog-text').textContent = dialog.prompt;
      state.textContent = 'Waiting for your selection';
    },
    open(dialog, ui) {
      ui.focusDrawing();
      ui.hint('Pick the objects to join, then OK.');
    },
    ok(dialog, ui) { return ui.selectionAnswer(); },
  },
  entry: {
    card: true,
    show(dialog, state) {
      $('dialog-title').textContent = dialog.text;
      $('dialog-text').textContent = 'Type a value; Enter is OK, Esc is Cancel.';
      $('entry-label').textContent = dialog.item;
      state.textContent = 'Waiting for a value';
    },
    open(dialog) {
      const input = $('entry-value');
      input.value = dialog.value;
      input.removeAttribute('aria-invalid');
      $('entry-error').textContent = '';
      renderEntryWarnings(dialog.warnings || []);
      requestAnimationFrame(() => { input.focus(); input.select(); });
    },
    ok() {
      const input = $('entry-value');
      const value = readNumber(input.value);
      if (value !== null) return { value };
      $('entry-error').textContent = `“${input.value.trim()}” is not a number: type one, such as 0.01.`;
      input.setAttribute('aria-invalid', 'true');
      input.focus();
      input.select();
      return null;
    },
  },
  message: {
    card: false,
    show(dialog, state) {
      $('message-text').textContent = dialog.text;
      state.textContent = 'Waiting for you to read a message';
    },
    open() { requestAnimationFrame(() => $('message-ok').focus()); },
    ok() { return {}; },
  },
};

// The dialog card as `dialog` (null: none open) and `ended` (the run's end, or null) say.
export function renderDialog(dialog, ended) {
  const card = $('dialog');
  const kind = dialog ? dialog.kind : null;
  const form = kinds[kind];
  card.classList.toggle('open', !!(form && form.card));
  card.classList.toggle('ended', !!ended);
  $('selection-body').hidden = kind !== 'selection';
  $('entry-body').hidden = kind !== 'entry';
  $('ended-body').hidden = !ended;
  $('dialog-buttons').hidden = !(form && form.card);
  $('message-box').hidden = kind !== 'message';
  const state = $('run-state');
  state.className = 'state';
  if (ended) {
    $('dialog-title').textContent = 'The command has ended';
    $('dialog-text').textContent = 'You can close this page.';
    $('ended-how').textContent = ended.how;
    $('ended-summary').textContent = ended.summary;
    $('ended-outputs').textContent = ended.outputs;
    state.textContent = 'Ended';
    state.classList.add('ended');
  } else if (form) {
    form.show(dialog, state);
    state.classList.add('waiting');
  } else {
    $('dialog-title').textContent = 'The command is working';
    $('dialog-text').textContent = 'No dialog is open.';
    state.textContent = 'Working';
  }
}

export function renderPasses(passes) {
  const list = $('passes');
  if (!passes.length) {
    const none = document.createElement('li');
    none.className = 'none';
    none.textContent = 'No join yet.';
    list.replaceChildren(none);
    return;
  }
  list.replaceChildren(...passes.map((pass) => {
    const item = document.createElement('li');
    if (!pass.joined) item.className = 'failed';
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = pass.colour;
    const label = document.createElement('span');
    label.textContent = pass.label;
    item.append(swatch, label);
    // A failed pass's whole story, what the ordering met there, under its label.
    if (pass.why) {
      const why = document.createElement('span');
      why.className = 'why';
      why.textContent = pass.why.charAt(0).toUpperCase() + pass.why.slice(1) + '.';
      label.append(why);
    }
    return item;
  }));
}

export function renderRefused(refused) {
  $('refused').replaceChildren(...refused.map((r) => {
    const item = document.createElement('li');
    item.textContent = `pick ${r.tag} refused: ${r.reason}`;
    return item;
  }));
}

// A log's text, kept scrolled to its end when it was there.
export function fillLog(id, text) {
  const pre = $(id);
  if (pre.textContent === text) return;
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.textContent = text;
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}
