// Undo once the command has ended: while hostsim offers it, a button (and
// Ctrl+Z) undoes the last undo mark, one request a click; hostsim then
// publishes the part undone, which the page draws as any new state.

const $ = (id) => document.getElementById(id);

let offered = null;  // {id, label, what} of the undo hostsim offers now, or null
let asked = null;    // the id of the undo asked for, until hostsim publishes what follows
let hintTo = () => {};  // says on the status bar why an undo did not go

// The end of the run as hostsim published it (null while the command runs).
export function renderUndo(ended, hint) {
  offered = ended && ended.undo ? ended.undo : null;
  const button = $('undo');
  $('undo-buttons').hidden = !offered;
  $('undone').replaceChildren(...((ended && ended.undone) || []).map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  if (!offered) return;
  $('dialog-text').textContent = `${offered.label} takes back ${offered.what}; Ctrl+Z does the same. ` +
    'Close this page when you are done.';
  button.textContent = offered.label;
  button.title = `${offered.label}: ${offered.what} (Ctrl+Z)`;
  button.disabled = asked === offered.id;
  hintTo = hint;
}

async function undo() {
  if (!offered || asked === offered.id) return;
  asked = offered.id;
  $('undo').disabled = true;
  try {
    const reply = await fetch('api/undo', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ undo: offered.id }) });
    // 409: that undo was done already, or none is offered any more; the next state says which.
    if (!reply.ok && reply.status !== 409) throw new Error((await reply.text()).replace(/^hostsim: /, '').trim());
  } catch (error) {
    asked = null;
    $('undo').disabled = false;
    hintTo(`hostsim did not undo: ${error.message}`);
  }
}

$('undo').addEventListener('click', undo);
document.addEventListener('keydown', (event) => {
  if (!offered || event.key.toLowerCase() !== 'z' || !(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return;
  if (event.target instanceof HTMLInputElement) return;
  event.preventDefault();
  undo();
});
