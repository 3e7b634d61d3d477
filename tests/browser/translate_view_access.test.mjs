// The translate view for keyboard users and for reading: where the focus goes, what
// select-all takes, text direction and the contrast of small texts and the focus ring.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, invoked, settle} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const answer = (t, detected = 'en', engine = '免费翻译') => ({value: {text: t, detected, engine}});
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
const idle = (page) => page.waitForFunction(() => !document.getElementById('btn-go').disabled);

test('Ctrl+A in the output selects the translation only', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('第一行\n第二行')}});
  await page.locator('#source-text').fill('two lines');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  const selected = () => page.evaluate(() => window.getSelection().toString());
  await page.locator('#output').click();
  await page.keyboard.press('Control+A');
  assert.equal(await selected(), '第一行\n第二行');
  // Reached with the keyboard too.
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await page.locator('#target-lang').focus();
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'output');
  await page.keyboard.press('Control+a');
  assert.equal(await selected(), '第一行\n第二行');
  // In the source text area select-all stays its own.
  await page.locator('#source-text').focus();
  await page.keyboard.press('Control+A');
  assert.deepEqual(await page.locator('#source-text').evaluate((e) => [e.selectionStart, e.selectionEnd]), [0, 9]);
  await page.assertClean();
});

test('the focus stays on the button a translation was started from, also after a failure', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('hello');
  const cases = [
    // [button pressed, outcome, focus afterwards]
    ['btn-go', answer('你好'), 'btn-go'],
    ['btn-translate-inline', {error: 'DeepL 鉴权失败'}, 'btn-translate-inline'],
    ['btn-go', {error: 'DeepL 鉴权失败'}, 'btn-go'],
    ['btn-retry', {error: 'DeepL 鉴权失败'}, 'btn-retry'],
    ['btn-retry', answer('你好'), 'btn-go'],  // the retry button is gone after a success
  ];
  let n = 0;
  for (const [button, outcome, after] of cases) {
    await page.locator('#' + button).focus();
    await page.keyboard.press('Enter');
    await settle(page, n++, outcome);
    await idle(page);
    assert.equal(await focused(page), after, `${button} then ${JSON.stringify(outcome)}`);
  }
  // The user moved on while the answer was on its way: the focus is not taken back.
  await page.locator('#btn-go').focus();
  await page.keyboard.press('Enter');
  await page.locator('#source-text').focus();
  await settle(page, n++, answer('你好'));
  await idle(page);
  assert.equal(await focused(page), 'source-text');
  await page.assertClean();
});

test('arrow keys on the language list translate again and keep the focus on the list', async (t) => {
  const page = await harness.open(t, {storage: {ql_settings: {targetLang: 'zh-CN'}}});
  await page.locator('#source-text').fill('hello');
  await page.locator('#target-lang').focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.locator('#target-lang').inputValue(), 'zh-TW');
  assert.equal(await focused(page), 'target-lang');
  await settle(page, 0, answer('你好'));
  await idle(page);
  assert.equal(await focused(page), 'target-lang', 'the translation it started does not take the focus');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.locator('#target-lang').inputValue(), 'en', 'the next press goes on from there');
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.settings.targetLang), ['zh-TW', 'en']);
  await page.assertClean();
});

test('source and output follow the direction of their text', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('שלום עולם', 'ar')}});
  const direction = (selector) => page.locator(selector).evaluate((e) => getComputedStyle(e).direction);
  await page.locator('#source-text').fill('مرحبا بالعالم');
  assert.equal(await direction('#source-text'), 'rtl');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  assert.equal(await direction('#output'), 'rtl');
  await page.evaluate(() => window.__stub.setReply('net_translate', {value: {text: 'Hello', detected: '', engine: ''}}));
  await page.locator('#source-text').fill('你好');
  assert.equal(await direction('#source-text'), 'ltr');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('output').textContent === 'Hello');
  assert.equal(await direction('#output'), 'ltr');
  await page.assertClean();
});

// WCAG contrast of the colour `what` of each element against the first opaque background
// behind it (the elements' ancestors carry plain colours only).
async function contrasts(page, items) {
  return page.evaluate((list) => {
    const rgb = (c) => c.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const f = (v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const backgroundOf = (e) => {
      for (; e; e = e.parentElement) {
        const c = rgb(getComputedStyle(e).backgroundColor);
        if (c.length === 3 || c[3] === 1) return c.slice(0, 3);
      }
      return [255, 255, 255];
    };
    const ratio = (a, b) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    return list.map(([selector, pseudo, property, outside]) => {
      const e = document.querySelector(selector);
      const colour = rgb(getComputedStyle(e, pseudo)[property]).slice(0, 3);
      return [selector + (pseudo || ''), Math.round(ratio(colour, backgroundOf(outside ? e.parentElement : e)) * 100) / 100];
    });
  }, items);
}

test('small texts and the placeholder reach 4.5:1, the focus ring 3:1', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('你好')}});
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  const texts = await contrasts(page, [
    ['#meta', null, 'color'], ['#char-count', null, 'color'], ['.hint', null, 'color'],
    ['#history-count', null, 'color'], ['.toolbar-label', null, 'color'],
    ['#source-text', '::placeholder', 'color'],
  ]);
  await page.getByRole('button', {name: '清空'}).click();
  texts.push(...await contrasts(page, [['#output', null, 'color']]));  // its placeholder text
  for (const [what, ratio] of texts) assert.ok(ratio >= 4.5, `${what}: ${ratio}:1`);

  // The ring around buttons, chips and the list, reached with the keyboard.
  const rings = [];
  for (const selector of ['#btn-go', '#btn-copy', '[data-engine="google"]', '[data-profile="general"]',
    '#target-lang', '#btn-swap']) {
    // Arrived at with the Tab key: the ring shows (it does not after a click).
    await page.locator(selector).focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), selector), true);
    const [[, ratio]] = await contrasts(page, [[selector, null, 'outlineColor', true]]);
    const style = await page.locator(selector).evaluate((e) => getComputedStyle(e).outlineStyle);
    rings.push([selector, style, ratio]);
  }
  for (const [what, style, ratio] of rings) assert.ok(style === 'solid' && ratio >= 3, `${what}: ${style} ${ratio}:1`);
  // The text area and the output show the focus on their pane.
  await page.locator('#source-text').focus();
  const paneBorder = await contrasts(page, [['.source-pane', null, 'borderTopColor', true]]);
  await page.locator('#output').focus();
  const outputRing = await page.locator('#output').evaluate((e) => getComputedStyle(e).boxShadow);
  assert.ok(paneBorder[0][1] >= 3, `source pane border ${paneBorder[0][1]}:1`);
  assert.match(outputRing, /inset/, 'the output shows its focus');
  await page.assertClean();
});
