// The views of a part in 3D: the standard views, and orbiting by a drag.
//
// A view is a rotation: its rows are the screen's right, its up and the
// direction towards the viewer, in the part's axes (z up). The top view is
// the drawing as hostsim sends it; front, right and isometric look as a CAD
// system's standard views do (isometric from the front, right and top).

const s2 = Math.SQRT1_2, s3 = 1 / Math.sqrt(3), s6 = 1 / Math.sqrt(6);

export const standardViews = {
  top: { label: 'Top', key: 't', name: 'Top view (XY)', axes: ['x', 'y'], rotation: [1, 0, 0, 0, 1, 0, 0, 0, 1] },
  front: { label: 'Front', key: 'f', name: 'Front view (XZ)', axes: ['x', 'z'], rotation: [1, 0, 0, 0, 0, 1, 0, -1, 0] },
  right: { label: 'Right', key: 'r', name: 'Right view (YZ)', axes: ['y', 'z'], rotation: [0, 1, 0, 0, 0, 1, 1, 0, 0] },
  isometric: { label: 'Iso', key: 'i', name: 'Isometric view', axes: null,
    rotation: [s2, s2, 0, -s6, s6, 2 * s6, s3, -s3, s3] },
};

const degreesAPixel = 0.4;

// The rotation `r` turned by a drag of (dx, dy) CSS pixels: right turns the near side right, down turns it down.
export function orbited(r, dx, dy) {
  const a = (dx * degreesAPixel * Math.PI) / 180, b = (dy * degreesAPixel * Math.PI) / 180;
  const ca = Math.cos(a), sa = Math.sin(a), cb = Math.cos(b), sb = Math.sin(b);
  // About the screen's up axis, then about its right axis: rows mixed as the screen's axes turn.
  const x = [0, 1, 2].map((c) => ca * r[c] + sa * r[6 + c]);
  const z1 = [0, 1, 2].map((c) => -sa * r[c] + ca * r[6 + c]);
  const y = [0, 1, 2].map((c) => cb * r[3 + c] - sb * z1[c]);
  const z = [0, 1, 2].map((c) => sb * r[3 + c] + cb * z1[c]);
  return orthonormal([...x, ...y, ...z]);
}

// Gram-Schmidt on the rows, so that many small turns stay a rotation.
function orthonormal(r) {
  const row = (k) => r.slice(3 * k, 3 * k + 3);
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const unit = (a) => { const l = Math.hypot(...a) || 1; return a.map((v) => v / l); };
  const x = unit(row(0));
  const y0 = row(1), d = dot(x, y0);
  const y = unit(y0.map((v, c) => v - d * x[c]));
  const z = [x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]];
  return [...x, ...y, ...z];
}

// The standard view that `r` is, or null.
export function viewNamed(r) {
  for (const [name, view] of Object.entries(standardViews)) {
    if (view.rotation.every((v, k) => Math.abs(v - r[k]) < 1e-12)) return name;
  }
  return null;
}
