// The in-place card in Chromium against the shell stub: the two views, the batch translation
// drawn over the picture (themes, positions, font sizes), Space for the original, the state
// poll, and every toolbar control.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, invoked, settle, emit, flush, text} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

async function openCard(t, {replies = {}, storage = {}} = {}) {
  const page = await harness.open(t, {page: 'inplace.html', label: 'inplace', clock: true,
    viewport: {width: 600, height: 400}, storage, replies: {net_translate: 'hold', ...replies}});
  return page;
}

// A 400 x 100 picture: black on the left half, white on the right.
const picture = (page) => page.evaluate(() => {
  const canvas = document.createElement('canvas');
  canvas.width = 400;
  canvas.height = 100;
  const c = canvas.getContext('2d');
  c.fillStyle = '#fff';
  c.fillRect(0, 0, 400, 100);
  c.fillStyle = '#000';
  c.fillRect(0, 0, 200, 100);
  return canvas.toDataURL('image/png');
});

const BLOCKS = [
  {text: 'Hello', x: 0, y: 10, width: 200, height: 20, score: 0.9},
  {text: 'World\nwide', x: 200, y: 40, width: 200, height: 20, score: 0.9},
  {text: 'Bye', x: 250, y: 70, width: 100, height: 20, score: 0.9},
];
const detail = (image, over = {}) => ({fullText: 'Hello\nWorld wide\nBye', blocks: BLOCKS, imgW: 400, imgH: 100,
  imageB64: image, shotMode: 'image', ...over});

async function ticks(page, ms) {
  await page.clock.runFor(ms);
  await flush(page);
}

const boxes = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#overlay-layer .box')).map((b) => ({
  text: b.textContent, left: b.style.left, top: b.style.top, width: b.style.width, minHeight: b.style.minHeight,
  background: b.style.background, color: b.style.color, fontSize: b.style.fontSize})));

// Delivers a detail and answers its batch request; returns the page once the boxes are drawn.
async function translated(t, over = {}) {
  const page = await openCard(t, over);
  const image = await picture(page);
  await emit(page, 'inplace-shot-pending', {height: 100, image, msg: '正在识别截图文字…', shotMode: 'image', width: 400});
  await emit(page, 'inplace-translate-detail', detail(image));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 0, {value: {text: '[1] 你好\n[2] 世界\n[3] 再见', detected: 'en', engine: 'google'}});
  await page.waitForFunction(() => document.querySelectorAll('#overlay-layer .box').length === 3);
  return {page, image};
}

test('at load the card waits in the image view; a pending shot shows its picture and text', async (t) => {
  const page = await openCard(t);
  assert.equal(await page.title(), '原位图片翻译');
  assert.equal(await text(page, '#dst-box'), '正在识别截图文字…');
  assert.equal(await text(page, '#engine-label'), 'RapidOCR (PP-OCRv4)');
  const options = await page.evaluate(() => Array.from(document.querySelectorAll('#target option')).map((o) => o.value));
  assert.equal(options.length, 11);
  assert.equal(await page.locator('#target').inputValue(), 'zh-CN');
  const image = await picture(page);
  await emit(page, 'inplace-shot-pending', {image, msg: '正在识别截图文字…', shotMode: 'inplace'});
  assert.equal(await page.locator('#shot').getAttribute('src'), image);
  assert.equal(await page.locator('#text-view').isVisible(), true, 'shot mode inplace: the text view');
  assert.equal(await page.locator('#btn-copy-image').isVisible(), false);
  assert.equal(await page.locator('#hint').isVisible(), false);
  await page.keyboard.press('Tab');
  assert.equal(await page.locator('#image-view').isVisible(), true, 'Tab switches the view');
  assert.equal(await page.locator('#btn-original').isVisible(), true);
  assert.equal(await text(page, '#pill-text'), '正在识别截图文字…');
  await page.locator('#tab-text').click();
  assert.equal(await page.locator('#text-view').isVisible(), true);
  await page.assertClean();
});

test('the blocks go out in one numbered request and are drawn over the picture', async (t) => {
  const {page} = await translated(t);
  const [call] = await invoked(page, 'net_translate');
  assert.equal(call.args.text, '[1] Hello\n[2] World wide\n[3] Bye');
  assert.equal(call.json, JSON.stringify({text: call.args.text, settings: {engine: 'google', sourceLang: 'auto',
    targetLang: 'zh-CN', profile: 'general', glossary: []}}));
  assert.deepEqual(await boxes(page), [
    {text: '你好', left: '0%', top: '10%', width: '50%', minHeight: '20%', background: 'rgba(24, 25, 30, 0.94)',
      color: 'rgb(248, 250, 252)', fontSize: '14.4px'},
    {text: '世界', left: '50%', top: '40%', width: '50%', minHeight: '20%', background: 'rgba(255, 255, 255, 0.95)',
      color: 'rgb(15, 23, 42)', fontSize: '14.4px'},
    {text: '再见', left: '62.5%', top: '70%', width: '25%', minHeight: '20%', background: 'rgba(255, 255, 255, 0.95)',
      color: 'rgb(15, 23, 42)', fontSize: '14.4px'},
  ]);
  // The picture lies at its natural size, and the layer covers exactly it.
  const shown = await page.evaluate(() => {
    const r = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return [b.width, b.height]; };
    return [r('shot'), r('overlay-layer')];
  });
  assert.deepEqual(shown, [[400, 100], [400, 100]]);
  assert.equal(await text(page, '#engine-label'), 'RapidOCR · 免费翻译 (3处译文)');
  assert.equal(await page.locator('#pill').isVisible(), false);
  await page.locator('#tab-text').click();
  assert.equal(await text(page, '#dst-box'), '你好\n\n世界\n\n再见');
  assert.equal(await text(page, '#src-text'), 'Hello\nWorld wide\nBye');
  await page.assertClean();
});

test('a long translation in a narrow box is set smaller', async (t) => {
  const page = await openCard(t);
  const image = await picture(page);
  const narrow = [{text: 'a', x: 0, y: 0, width: 100, height: 250 / 9}, {text: 'b', x: 0, y: 50, width: 100, height: 20}];
  await emit(page, 'inplace-translate-detail', detail(image, {blocks: narrow}));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 0, {value: {text: `[1] ${'你'.repeat(20)}\n[2] b`}});
  await page.waitForFunction(() => document.querySelectorAll('#overlay-layer .box').length === 2);
  assert.deepEqual((await boxes(page)).map((b) => b.fontSize), ['11.2px', '14.4px']);
});

test('holding Space shows the original, except while the target select has the focus', async (t) => {
  const {page} = await translated(t);
  const original = () => page.evaluate(() => document.getElementById('overlay-layer').classList.contains('original'));
  await page.keyboard.down(' ');
  assert.equal(await original(), true);
  assert.equal(await text(page, '#btn-original'), '译文');
  await page.keyboard.up(' ');
  assert.equal(await original(), false);
  assert.equal(await text(page, '#btn-original'), '原图');
  await page.locator('#target').focus();
  await page.keyboard.down(' ');
  assert.equal(await original(), false, 'Space in the select');
  await page.keyboard.up(' ');
  await page.locator('#btn-original').click();
  assert.equal(await original(), true, 'the button toggles it');
  await page.locator('#btn-original').click();
  assert.equal(await original(), false);
});

test('a target change stores it, shows the translations and translates again', async (t) => {
  const {page} = await translated(t);
  await page.locator('#btn-original').click();
  await page.locator('#target').selectOption('ja');
  await flush(page);
  const calls = await invoked(page, 'net_translate');
  assert.ok(calls.length >= 2, 'translated again');
  assert.equal(calls.at(-1).args.settings.targetLang, 'ja');
  const settings = await page.evaluate(() => JSON.parse(localStorage.getItem('ql_settings')));
  assert.equal(settings.targetLang, 'ja');
  assert.equal(await page.evaluate(() => document.getElementById('overlay-layer').className), 'overlay-layer dim');
  for (let i = 1; i < calls.length; i++) await settle(page, i, {value: {text: '[1] a\n[2] b\n[3] c'}});
  await page.waitForFunction(() => document.getElementById('overlay-layer').className === 'overlay-layer');
  assert.deepEqual((await boxes(page)).map((b) => b.text), ['a', 'b', 'c']);
});

test('the toolbar: copy text, copy the composed picture, read aloud, pin, open in main, close', async (t) => {
  const {page, image} = await translated(t);
  await page.locator('#btn-copy-text').click();
  await flush(page);
  assert.deepEqual((await invoked(page, 'copy_text')).map((c) => c.args), [{text: '你好\n\n世界\n\n再见'}]);
  assert.equal(await text(page, '#btn-copy-text'), '已复制');
  await ticks(page, 1000);
  assert.equal(await text(page, '#btn-copy-text'), '复制译文');

  await page.locator('#btn-copy-image').click();
  await page.waitForFunction(() => window.__stub.invoked('copy_image').length === 1);
  const [copy] = await invoked(page, 'copy_image');
  assert.match(copy.args.bytesB64, /^data:image\/png;base64,/);
  assert.notEqual(copy.args.bytesB64, image, 'the translations are drawn in');
  await flush(page);
  assert.equal(await text(page, '#btn-copy-image'), '已复制译图');
  // The composed picture: a dark box over the black half, a light one over the white half.
  const px = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
    return {size: [img.width, img.height], darkBox: at(3, 12), lightBox: at(203, 42), untouched: at(5, 95)};
  }, copy.args.bytesB64);
  assert.deepEqual(px.size, [400, 100]);
  assert.ok(px.darkBox[0] > 15 && px.darkBox[0] < 40, 'dark box ' + px.darkBox);
  assert.ok(px.lightBox[0] > 240, 'light box ' + px.lightBox);
  assert.deepEqual(px.untouched, [0, 0, 0, 255]);
  await ticks(page, 1200);
  assert.equal(await text(page, '#btn-copy-image'), '复制译图');

  await page.locator('#btn-speak').click();
  assert.deepEqual(await page.evaluate(() => window.__stub.utterances), ['cancel', {text: '你好\n\n世界\n\n再见', lang: 'zh-CN'}]);

  await page.locator('#btn-pin').click();
  assert.equal(await page.locator('#btn-pin').getAttribute('title'), '已固定（点击取消）');
  await page.locator('#btn-pin').click();
  assert.equal(await page.locator('#btn-pin').getAttribute('title'), '固定置顶');

  await page.locator('#btn-open-main').click();
  await page.locator('#btn-close').click();
  await page.keyboard.press('Escape');
  await flush(page);
  assert.deepEqual((await invoked(page, 'open_in_main')).map((c) => c.args),
      [{text: 'Hello\nWorld wide\nBye', image}]);
  assert.equal((await invoked(page, 'hide_inplace')).length, 2);
  await page.assertClean();
});

test('clicking a box copies its translation; the pointer shows its source', async (t) => {
  const {page} = await translated(t);
  const box = page.locator('#overlay-layer .box').nth(1);
  await box.hover();
  assert.equal(await page.locator('#tip').isVisible(), true);
  assert.equal(await text(page, '#tip'), '原文:\nWorld\nwide\n(点击复制)');
  await box.click();
  await flush(page);
  assert.deepEqual((await invoked(page, 'copy_text')).map((c) => c.args), [{text: '世界'}]);
  assert.equal(await page.locator('#overlay-layer .flash').innerText(), '已复制');
  await ticks(page, 900);
  assert.equal(await page.locator('#overlay-layer .flash').count(), 0);
});

test('without blocks copying the picture does nothing; open in main sends only the image', async (t) => {
  const page = await openCard(t);
  const image = await picture(page);
  await emit(page, 'inplace-shot-pending', {image, msg: '正在识别截图文字…', shotMode: 'image'});
  await page.locator('#btn-copy-image').click();
  await page.locator('#btn-open-main').click();
  await flush(page);
  assert.equal(await text(page, '#btn-copy-image'), '复制译图');
  assert.deepEqual(await invoked(page, 'copy_image'), []);
  assert.deepEqual((await invoked(page, 'open_in_main')).map((c) => c.args), [{text: null, image}]);
});

test('the poll acts once per epoch', async (t) => {
  const page = await openCard(t, {replies: {get_inplace_state: {value: {epoch: 0, pending: null, text: null,
    detail: null, error: null}}}});
  await ticks(page, 600);
  assert.equal(await text(page, '#dst-box'), '正在识别截图文字…', 'epoch 0: nothing happens');
  const image = await picture(page);
  await page.evaluate(([d, img]) => window.__stub.setReply('get_inplace_state', {value: {epoch: 3,
    pending: {height: 100, image: img, msg: '正在识别截图文字…', shotMode: 'image', width: 400}, text: 'Hello',
    detail: d, error: null}}), [detail(image), image]);
  await ticks(page, 150);
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await ticks(page, 1500);
  assert.equal((await invoked(page, 'net_translate')).length, 1, 'the same epoch again: no second pass');
  await page.evaluate(() => window.__stub.setReply('get_inplace_state', {value: {epoch: 4, pending: {}, text: null,
    detail: null, error: '系统未安装 OCR 语言包'}}));
  await ticks(page, 150);
  assert.equal(await text(page, '#dst-box'), '识别失败：系统未安装 OCR 语言包');
});

test('failures: a recognition error, an empty text, a failed pass, member AI incomplete', async (t) => {
  const page = await openCard(t, {storage: {ql_settings: {engine: 'openai', openaiKey: 'sk-own', targetLang: 'en'}}});
  assert.equal(await page.locator('#target').inputValue(), 'en');
  await emit(page, 'inplace-shot-error', '截图中未识别到文字，请重试或把框拉大一点');
  assert.equal(await text(page, '#dst-box'), '识别失败：截图中未识别到文字，请重试或把框拉大一点');
  assert.equal(await text(page, '#engine-label'), '识别失败');
  await emit(page, 'inplace-translate-text', '  ');
  assert.equal(await text(page, '#dst-box'), '未识别到文字，请重试或将选框拉大');

  const image = await picture(page);
  await emit(page, 'inplace-translate-detail', detail(image));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 0, {value: {text: '[1] a\n[2] b'}});
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1, null, {polling: 50});
  const reask = (await invoked(page, 'net_translate'))[1];
  assert.equal(reask.args.text, 'Bye', 'the missing block asked for alone');
  await settle(page, 1, {value: {text: ''}});
  await page.waitForFunction(() => document.getElementById('engine-label').textContent === '翻译失败');
  assert.equal(await text(page, '#dst-box'), '翻译失败：会员 AI 未完成全部文字翻译，请重试；已阻止切换到普通机翻');

  await emit(page, 'inplace-translate-detail', detail(image, {blocks: [BLOCKS[0]]}));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  assert.equal((await invoked(page, 'net_translate'))[2].args.text, 'Hello', 'one block: no number');
  await settle(page, 2, {error: '请求超时（12 秒），请检查网络/系统代理'});
  await page.waitForFunction(() => document.getElementById('dst-box').textContent.startsWith('翻译失败'));
  assert.equal(await text(page, '#dst-box'), '翻译失败：请求超时（12 秒），请检查网络/系统代理');
});

test('a text without blocks is translated whole', async (t) => {
  const page = await openCard(t, {storage: {ql_settings: {engine: 'deepl', targetLang: 'zh-CN'}}});
  await emit(page, 'inplace-translate-text', '  Hello there ');
  assert.equal(await text(page, '#dst-box'), '翻译失败：DeepL 翻译需要在设置中填写 API Key');
  assert.deepEqual(await invoked(page, 'net_translate'), [], 'refused on the page');
  assert.equal(await text(page, '#src-text'), 'Hello there');
});

test('member AI without an own key goes to the vendor through cloud_fetch, and needs a login', async (t) => {
  const page = await openCard(t, {storage: {ql_settings: {engine: 'openai', targetLang: 'ja', syncBase: 'https://api.quorlin.app//'}},
    replies: {cloud_fetch: 'hold'}});
  await emit(page, 'inplace-translate-text', 'Hello');
  await flush(page);
  assert.equal(await text(page, '#dst-box'), '翻译失败：会员 AI 翻译需要先登录，或在设置中填写自备 API Key');
  assert.deepEqual(await invoked(page, 'cloud_fetch'), []);

  await page.evaluate(() => localStorage.setItem('ql_auth', JSON.stringify({token: 'tk', userId: 'u'})));
  await emit(page, 'inplace-translate-text', 'Hello');
  await page.waitForFunction(() => window.__stub.held('cloud_fetch') === 1);
  const [call] = await invoked(page, 'cloud_fetch');
  assert.deepEqual(call.args, {url: 'https://api.quorlin.app/api/v1/translate/ai', method: 'POST', token: 'tk',
    body: {text: 'Hello', source_lang: 'auto', target_lang: 'ja', profile: 'general', glossary: []}});
  await settle(page, 0, {value: {ok: true, text: '  こんにちは '}}, 'cloud_fetch');
  await page.waitForFunction(() => document.getElementById('dst-box').textContent === 'こんにちは');
  assert.equal(await text(page, '#engine-label'), 'RapidOCR · openai');
  assert.deepEqual(await invoked(page, 'net_translate'), []);
});
