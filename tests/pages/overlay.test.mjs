// The overlay page's rules without a window: the rectangle of a drag, where its size label
// goes, and the shot mode read from the stored settings.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const overlay = require('../../ui/overlay.js');

test('a drag gives the same rectangle in either direction', () => {
  assert.deepEqual(overlay.rectBetween(10, 20, 310, 27), {x: 10, y: 20, w: 300, h: 7});
  assert.deepEqual(overlay.rectBetween(310, 27, 10, 20), {x: 10, y: 20, w: 300, h: 7});
  assert.deepEqual(overlay.rectBetween(5, 5, 5, 5), {x: 5, y: 5, w: 0, h: 0});
});

test('the size label sits above the box when there is room, else below', () => {
  assert.equal(overlay.labelTop(40, 100), 16);
  assert.equal(overlay.labelTop(20, 100), 126);
  assert.equal(overlay.labelTop(28, 10), 44);
});

test('the shot mode comes from the stored settings, else "image"', () => {
  const storage = (text) => ({getItem: () => text});
  assert.equal(overlay.storedShotMode(storage(JSON.stringify({shotMode: 'inplace'}))), 'inplace');
  assert.equal(overlay.storedShotMode(storage(JSON.stringify({shotMode: ''}))), 'image');
  assert.equal(overlay.storedShotMode(storage(null)), 'image');
  assert.equal(overlay.storedShotMode(storage('{broken')), 'image');
  assert.equal(overlay.storedShotMode(storage(JSON.stringify({engine: 'google'}))), 'image');
});
