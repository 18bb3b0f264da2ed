// What is drawn over the objects and never picked: each pass's marks (from
// the drawing's header) and the markers a dialog sets over the drawing, such as
// the free ends of a chain it previews. Coordinates are picture units, mapped
// here to device pixels by `t` ({k, ox, oy, d}, see Renderer.transform).

// Each pass's marks on `canvas` (its context `ctx`, device-pixel mapping `t`): a
// failed pass's members dashed (each added to a path by trace(path, i)) and its
// break ringed, every member's start dotted and numbered where the member, at
// this zoom, is as large as its dot or number (a drawing of many small members
// would be covered by them otherwise). Counts what it draws in `drawn`.
export function drawPassMarks(ctx, scene, t, canvas, colours, trace, drawn) {
  const d = t.d, W = canvas.width, H = canvas.height;
  const px = (x) => x * t.k + t.ox, py = (y) => y * t.k + t.oy;
  const inside = (x, y, room) => x >= -room && y >= -room && x <= W + room && y <= H + room;
  const taken = new Set();  // cells of 14 device pixels that hold a number already
  const cell = 14 * d;
  ctx.font = `600 ${11 * d}px sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const pass of scene.header.passes) {
    if (pass.dashed.length) {
      const path = new Path2D();
      for (const tag of pass.dashed) {
        const i = scene.indexOf.get(tag);
        if (i !== undefined) trace(path, i), drawn.dashed += 1;
      }
      ctx.strokeStyle = pass.colour;
      ctx.lineWidth = 3 * d;
      ctx.setLineDash([7 * d, 4 * d]);
      ctx.stroke(path);
      ctx.setLineDash([]);
    }
    const dots = new Path2D();
    const roomy = (k, room) => pass.sizes[k / 2] * t.k >= room * d;
    for (let k = 0; k < pass.starts.length; k += 2) {
      if (!roomy(k, 3)) continue;
      const x = px(pass.starts[k]), y = py(pass.starts[k + 1]);
      if (!inside(x, y, 8 * d)) continue;
      dots.moveTo(x + 3.5 * d, y);
      dots.arc(x, y, 3.5 * d, 0, 2 * Math.PI);
      drawn.dots += 1;
    }
    ctx.fillStyle = pass.colour;
    ctx.strokeStyle = colours.paper;
    ctx.lineWidth = 1 * d;
    ctx.fill(dots);
    ctx.stroke(dots);
    ctx.lineWidth = 3 * d;
    for (let k = 0; k < pass.numbers.length; k += 2) {
      if (!roomy(k, 12)) continue;
      const x = px(pass.numbers[k]), y = py(pass.numbers[k + 1]);
      if (!inside(x, y, 12 * d)) continue;
      const key = Math.floor(x / cell) * 1e6 + Math.floor(y / cell);
      if (taken.has(key)) continue;
      taken.add(key);
      const text = String(k / 2 + 1);
      ctx.strokeStyle = colours.paper;
      ctx.strokeText(text, x, y);
      ctx.fillStyle = pass.colour;
      ctx.fillText(text, x, y);
      drawn.numbers += 1;
    }
    if (pass.rings.length) {
      ctx.strokeStyle = pass.colour;
      ctx.lineWidth = 1.5 * d;
      ctx.setLineDash([2 * d, 3 * d]);
      ctx.beginPath();
      ctx.moveTo(px(pass.gap[0]), py(pass.gap[1]));
      ctx.lineTo(px(pass.gap[2]), py(pass.gap[3]));
      ctx.stroke();
      ctx.setLineDash([]);
      drawn.gaps += 1;
      for (let k = 0; k < pass.rings.length; k += 2) {
        ctx.beginPath();
        ctx.arc(px(pass.rings[k]), py(pass.rings[k + 1]), 7 * d, 0, 2 * Math.PI);
        ctx.stroke();
        drawn.rings += 1;
      }
    }
  }
}

// Markers, each {kind: 'ring' | 'dot' | 'cross', x, y, colour, radius (CSS pixels, 7 by default)}.
export function drawMarkers(ctx, markers, t, colours) {
  const d = t.d;
  for (const m of markers) {
    const x = m.x * t.k + t.ox, y = m.y * t.k + t.oy, r = (m.radius || 7) * d;
    ctx.strokeStyle = m.colour || colours.failed;
    ctx.fillStyle = m.colour || colours.failed;
    ctx.lineWidth = 1.5 * d;
    ctx.beginPath();
    if (m.kind === 'dot') {
      ctx.arc(x, y, r, 0, 2 * Math.PI);
      ctx.fill();
    } else if (m.kind === 'cross') {
      ctx.moveTo(x - r, y - r); ctx.lineTo(x + r, y + r);
      ctx.moveTo(x - r, y + r); ctx.lineTo(x + r, y - r);
      ctx.stroke();
    } else {
      ctx.arc(x, y, r, 0, 2 * Math.PI);
      ctx.stroke();
    }
  }
}
