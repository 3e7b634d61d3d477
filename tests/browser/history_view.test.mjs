// The history and favourites views in Chromium against a stub of the shell.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, stored, invoked, settle} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const at = (y, mo, d, h, mi) => new Date(y, mo - 1, d, h, mi).getTime();
const HISTORY = [
  {src: 'Good morning', dst: '早上好', engine: '免费翻译', to: 'zh-TW', time: at(2025, 3, 7, 9, 5)},
  {src: 'broken', dst: 42, engine: 'x', to: 'en', time: 1},
  'not a record',
  {src: '你好', dst: 'Hello', engine: 'DeepL', to: 'xx-unknown', time: at(2024, 12, 31, 23, 59)},
];
const FAVS = [
  {src: 'twin', dst: '双', engine: 'e', to: 'ja', time: 5},
  {src: 'synced', dst: '同步', engine: 'cloud', time: at(2025, 1, 2, 3, 4)},
  {src: 'twin', dst: '双', engine: 'e', to: 'ja', time: 5},
];

async function screenshot(page, name) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  const {width, height} = page.viewportSize();
  await page.screenshot({path: `${dir}/browser-${name}-${width}x${height}.png`});
}

const nav = (page, view) => page.locator(`.sidebar [data-view="${view}"]`).click();
const rows = (page, list) => page.locator(`#${list} .record`).evaluateAll((rs) => rs.map((r) =>
  [...r.querySelectorAll('.record-src, .record-dst, .record-meta, .record-actions button')].map((e) => e.textContent)));

test('the history rows: texts, target and time, records that are not translations skipped', async (t) => {
  const page = await harness.open(t, {storage: {ql_history: HISTORY, ql_favs: FAVS}});
  assert.equal(await text(page, '#history-count'), '历史已保留 2 条', 'the counter counts the rows shown');
  await nav(page, 'history');
  assert.deepEqual(await rows(page, 'history-list'), [
    ['Good morning', '早上好', '译入 繁体中文 · 2025-03-07 09:05', '复制', '收藏'],
    ['你好', 'Hello', '译入 xx-unknown · 2024-12-31 23:59', '复制', '收藏'],
  ]);
  await page.locator('#history-list').getByRole('button', {name: '收藏'}).first().click();
  assert.deepEqual(await rows(page, 'fav-list').then((r) => r.map((x) => x[0])), ['Good morning', 'twin', 'synced', 'twin']);
  assert.equal((await stored(page, 'ql_favs')).length, 4);
  assert.equal(await page.locator('#view-history').isVisible(), true, 'a row button is no row click');
  assert.equal((await invoked(page, 'net_translate')).length, 0);

  await page.locator('#history-list .record').first().getByRole('button', {name: '复制'}).click();
  assert.deepEqual((await invoked(page, 'copy_text')).map((c) => c.args), [{text: '早上好'}]);
  for (const viewport of [{width: 980, height: 640}, {width: 760, height: 480}]) {
    await page.setViewportSize(viewport);
    await screenshot(page, 'history');
  }
  await page.assertClean();
});

test('a row click translates the entry again with its target, which is not stored', async (t) => {
  const page = await harness.open(t, {storage: {ql_history: HISTORY, ql_settings: {targetLang: 'ko'}}});
  await nav(page, 'history');
  await page.locator('#history-list .record-meta').first().click();
  assert.equal(await page.locator('#view-translate').isVisible(), true);
  assert.equal(await page.locator('#source-text').inputValue(), 'Good morning');
  assert.equal(await text(page, '#char-count'), '12 字');
  const [call] = await invoked(page, 'net_translate');
  assert.equal(call.args.text, 'Good morning');
  assert.equal(call.args.settings.targetLang, 'zh-TW');
  assert.equal((await stored(page, 'ql_settings')).targetLang, 'ko');

  // A target the list does not know keeps the one selected.
  await nav(page, 'history');
  await page.locator('#history-list .record').nth(1).click();
  assert.equal((await invoked(page, 'net_translate'))[1].args.settings.targetLang, 'zh-TW');
  await settle(page, 1, {value: {text: '你好!', detected: 'zh-CN', engine: 'g'}});
  await page.waitForFunction(() => document.getElementById('history-count').textContent === '历史已保留 3 条');
  // The rows are drawn where they can be seen: not behind the translate view, on every
  // translation, but once the history view is entered again.
  assert.equal(await page.locator('#history-list .record').count(), 2);
  await nav(page, 'history');
  assert.deepEqual((await rows(page, 'history-list')).map((row) => row.slice(0, 2)),
      [['你好', '你好!'], ['Good morning', '早上好'], ['你好', 'Hello']]);
  await page.assertClean();
});

test('favourites: one 取消 removes the entries of the same source and time; the empty text', async (t) => {
  const page = await harness.open(t, {storage: {ql_favs: FAVS}});
  await nav(page, 'fav');
  assert.deepEqual(await rows(page, 'fav-list'), [
    ['twin', '双', '译入 日语 · 1970-01-01 ' + await page.evaluate(() => window.fmtTime(5).slice(11)), '复制', '取消'],
    ['synced', '同步', '2025-01-02 03:04', '复制', '取消'],
    ['twin', '双', '译入 日语 · 1970-01-01 ' + await page.evaluate(() => window.fmtTime(5).slice(11)), '复制', '取消'],
  ]);
  for (const viewport of [{width: 980, height: 640}, {width: 760, height: 480}]) {
    await page.setViewportSize(viewport);
    await screenshot(page, 'favourites');
  }
  await page.locator('#fav-list .record').first().getByRole('button', {name: '取消'}).click();
  assert.deepEqual((await stored(page, 'ql_favs')).map((e) => e.src), ['synced']);
  await page.locator('#fav-list').getByRole('button', {name: '取消'}).click();
  assert.deepEqual(await stored(page, 'ql_favs'), []);
  assert.equal(await text(page, '#fav-list'), '暂无收藏，点击「收藏」添加');
  assert.equal(await text(page, '#history-list'), '还没有翻译记录');
  assert.equal(await text(page, '#history-count'), '');
  await page.assertClean();
});

test('the translate view\'s 收藏 adds to the favourites view at once', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('cat');
  await page.locator('#btn-go').click();
  await settle(page, 0, {value: {text: '猫', detected: 'en', engine: 'g'}});
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  await page.locator('#btn-fav').click();
  await nav(page, 'fav');
  assert.deepEqual(await rows(page, 'fav-list').then((r) => r.map((x) => x.slice(0, 2))), [['cat', '猫']]);
  await page.assertClean();
});

test('clear and undo: the status texts, the 6 s expiry and what is stored', async (t) => {
  const page = await harness.open(t, {clock: true, storage: {ql_history: HISTORY}});
  // Paused, so only runFor moves the page's time, however slow the machine is.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await nav(page, 'history');
  const undo = page.getByRole('button', {name: '撤销清空'});
  assert.equal(await undo.isVisible(), false);
  await page.getByRole('button', {name: '清空历史'}).click();
  assert.deepEqual(await stored(page, 'ql_history'), []);
  assert.equal(await text(page, '#history-tip'), '历史记录已清空，可撤销');
  assert.equal(await text(page, '#history-list'), '还没有翻译记录');
  await undo.click();
  assert.deepEqual(await stored(page, 'ql_history'), HISTORY, 'exactly as kept, unreadable entries too');
  assert.equal(await text(page, '#history-tip'), '已恢复历史记录');
  assert.equal(await page.locator('#history-list .record').count(), 2);
  await page.clock.runFor(1600);
  assert.equal(await text(page, '#history-tip'), '');

  await page.getByRole('button', {name: '清空历史'}).click();
  await page.clock.runFor(5999);
  assert.equal(await undo.isVisible(), true);
  await page.clock.runFor(1);
  assert.equal(await undo.isVisible(), false);
  assert.equal(await text(page, '#history-tip'), '');
  assert.deepEqual(await stored(page, 'ql_history'), []);
  await page.assertClean();
});
