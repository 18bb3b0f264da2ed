// Makes a drawing's spatial index (spatial_index.js) off the page's thread: at
// 10^6 objects in random order it takes 100-300 ms, which the page would
// otherwise spend before it answers the pointer. The boxes come as a copy; the
// index goes back without them, its arrays moved, not copied.

import { GridIndex } from './spatial_index.js';

self.onmessage = ({ data }) => {
  const { boxes, ...index } = new GridIndex(data.boxes, data.count);
  self.postMessage({ id: data.id, index }, [index.starts.buffer, index.items.buffer, index.large.buffer, index.stamps.buffer]);
};
