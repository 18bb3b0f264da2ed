// The pointer and the keys over the drawing: the wheel zooms at the pointer,
// a middle-button drag or the arrow keys pan, a double click on no object
// fits; on a part in 3D a right-button drag (or Shift with the middle button)
// orbits; a left click and a left-button drag (a window) go to `picking`, and
// so does the hover.

const dragThreshold = 4;  // CSS pixels a press moves before it is a drag

export function attachViewInput(renderer, picking) {
  // The stage takes the pointer, not a canvas: a canvas moves and scales while a
  // large drawing follows a gesture, and would leave the pointer to whatever lies under it.
  const stage = renderer.stage, canvas = renderer.layers.top;
  const windowBox = document.getElementById('window-box');
  let drag = null;  // {button, start (client), last (client), startPoint (picture), moved}

  const zoomAt = (point, factor) => {
    const v = renderer.view;
    renderer.setView({ x: point.x - (point.x - v.x) * factor, y: point.y - (point.y - v.y) * factor, w: v.w * factor, h: v.h * factor });
  };
  const panBy = (dx, dy) => {
    const v = renderer.view;
    renderer.setView({ x: v.x + dx, y: v.y + dy, w: v.w, h: v.h });
  };
  const fit = () => renderer.fit && renderer.setView(renderer.fit);

  stage.addEventListener('pointerdown', (event) => {
    const orbit = picking.orbitAllowed() && (event.button === 2 || (event.button === 1 && event.shiftKey));
    if (event.button !== 0 && event.button !== 1 && !orbit) return;
    if (!renderer.view) return;
    event.preventDefault();
    canvas.focus({ preventScroll: true });
    stage.setPointerCapture(event.pointerId);
    drag = { button: orbit ? 'orbit' : event.button, start: { x: event.clientX, y: event.clientY }, last: { x: event.clientX, y: event.clientY },
      startPoint: renderer.toPicture(event.clientX, event.clientY), moved: false };
    if (event.button === 1 && !orbit) stage.classList.add('panning');
    if (orbit) stage.classList.add('orbiting');
  });
  stage.addEventListener('contextmenu', (event) => { if (picking.orbitAllowed()) event.preventDefault(); });

  stage.addEventListener('pointermove', (event) => {
    if (!renderer.view) return;
    if (drag) {
      if (Math.hypot(event.clientX - drag.start.x, event.clientY - drag.start.y) > dragThreshold) drag.moved = true;
      if (drag.button === 'orbit') {
        picking.orbit(event.clientX - drag.last.x, event.clientY - drag.last.y);
        drag.last = { x: event.clientX, y: event.clientY };
      } else if (drag.button === 1) {
        const k = renderer.pixelsPerUnit();
        panBy(-(event.clientX - drag.last.x) / k, -(event.clientY - drag.last.y) / k);
        drag.last = { x: event.clientX, y: event.clientY };
      } else if (drag.moved && picking.windowAllowed()) {
        const r = stage.getBoundingClientRect();
        windowBox.style.left = `${Math.min(event.clientX, drag.start.x) - r.left}px`;
        windowBox.style.top = `${Math.min(event.clientY, drag.start.y) - r.top}px`;
        windowBox.style.width = `${Math.abs(event.clientX - drag.start.x)}px`;
        windowBox.style.height = `${Math.abs(event.clientY - drag.start.y)}px`;
        windowBox.hidden = false;
      }
      return;
    }
    picking.hover(event);
  });

  stage.addEventListener('pointerup', (event) => {
    if (!drag) return;
    const finished = drag;
    drag = null;
    stage.classList.remove('panning', 'orbiting');
    windowBox.hidden = true;
    if (finished.button === 'orbit') picking.orbitEnded();
    if (finished.button !== 0) return;
    if (finished.moved) picking.windowPick(finished.startPoint, renderer.toPicture(event.clientX, event.clientY));
    else picking.click(event);
  });

  // Entering the drawing (from the toolbar, say) may come without a move: it names what is under the pointer too.
  stage.addEventListener('pointerover', (event) => { if (!drag && renderer.view) picking.hover(event); });
  stage.addEventListener('pointerleave', () => picking.leave());
  stage.addEventListener('auxclick', (event) => event.preventDefault());
  stage.addEventListener('dblclick', (event) => { if (picking.objectAt(event) < 0) fit(); });
  stage.addEventListener('wheel', (event) => {
    event.preventDefault();
    if (!renderer.view) return;
    zoomAt(renderer.toPicture(event.clientX, event.clientY), Math.pow(1.0015, event.deltaY));
  }, { passive: false });

  const centre = () => ({ x: renderer.view.x + renderer.view.w / 2, y: renderer.view.y + renderer.view.h / 2 });
  document.getElementById('fit').addEventListener('click', fit);
  document.getElementById('zoom-in').addEventListener('click', () => renderer.view && zoomAt(centre(), 1 / 1.25));
  document.getElementById('zoom-out').addEventListener('click', () => renderer.view && zoomAt(centre(), 1.25));

  // The arrow keys pan by a tenth of the view (the page's own keys come first, see main.js).
  return function arrowKey(event) {
    if (!renderer.view) return false;
    const step = { ArrowLeft: [-0.1, 0], ArrowRight: [0.1, 0], ArrowUp: [0, -0.1], ArrowDown: [0, 0.1] }[event.key];
    if (!step) return false;
    panBy(step[0] * renderer.view.w, step[1] * renderer.view.h);
    return true;
  };
}
