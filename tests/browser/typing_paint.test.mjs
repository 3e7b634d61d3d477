// What the main and quick pages repaint while the user types: every key repaints the source
// pane (and the counter below it), and with it each box under that area. A blurred shadow or a
// filter on those boxes is drawn again, blur and all, on every key, which a software renderer
// pays for in full; so none of them may carry one.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

// Each box from the text area up to the root, with any blurred shadow or filter it draws.
function costlyBoxesAboveSourceText() {
  const blurred = (shadow) => shadow !== 'none' && shadow.split(/,(?![^(]*\))/).some((one) => {
    const lengths = one.replace(/rgba?\([^)]*\)/g, '').match(/-?[\d.]+px/g) || [];
    return lengths.length >= 3 && parseFloat(lengths[2]) > 0;
  });
  const found = [];
  const boxes = [document.getElementById('source-text'), document.getElementById('char-count')];
  for (const start of boxes) {
    for (let el = start; el; el = el.parentElement) {
      const style = getComputedStyle(el);
      const name = el.id ? '#' + el.id : el.tagName.toLowerCase() + '.' + [...el.classList].join('.');
      if (blurred(style.boxShadow)) found.push(`${name}: box-shadow ${style.boxShadow}`);
      for (const property of ['filter', 'backdropFilter', 'webkitBackdropFilter']) {
        if (style[property] && style[property] !== 'none') found.push(`${name}: ${property} ${style[property]}`);
      }
    }
  }
  return [...new Set(found)];
}

for (const label of ['main', 'quick']) {
  test(`typing in the ${label} window repaints no blurred shadow or filter`, async (t) => {
    const page = await harness.open(t, {label});
    assert.deepEqual(await page.evaluate(costlyBoxesAboveSourceText), []);
    await page.assertClean();
  });
}
