// The in-place card in Chromium against the shell stub: the two views, the batch translation
// drawn over the picture (themes, positions, font sizes), Space for the original, the state
// poll, and every toolbar control.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, invoked, settle, emit, flush, text} from './lib/harness.mjs';
import {HTTP_CLIENT_FAILURES} from './lib/failure_texts.mjs';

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
  assert.equal(calls.length, 2, 'one batch request for the choice');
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
  await page.waitForFunction(() => document.getElementById('engine-label').textContent.startsWith('翻译失败'));
  assert.equal(await text(page, '#dst-box'), '翻译失败：会员 AI 未完成全部文字翻译，请重试；已阻止切换到普通机翻');

  await emit(page, 'inplace-translate-detail', detail(image, {blocks: [BLOCKS[0]]}));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  assert.equal((await invoked(page, 'net_translate'))[2].args.text, 'Hello', 'one block: no number');
  await settle(page, 2, {error: '请求超时（12 秒），请检查网络/系统代理'});
  await page.waitForFunction(() => document.getElementById('dst-box').textContent.startsWith('翻译失败'));
  assert.equal(await text(page, '#dst-box'), '翻译失败：请求超时（12 秒），请检查网络/系统代理');
});

// A choice in the select fires input and change; each request costs a member AI quota.
test('each target choice sends one request, by pointer or by keyboard, with blocks or a text', async (t) => {
  const {page} = await translated(t);
  await page.locator('#target').selectOption('en');
  await flush(page);
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.settings.targetLang), ['zh-CN', 'en']);
  await page.locator('#target').focus();
  await page.keyboard.press('ArrowDown');
  await flush(page);
  const chosen = await page.locator('#target').inputValue();
  assert.notEqual(chosen, 'en', 'the key chose another target');
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.settings.targetLang), ['zh-CN', 'en', chosen]);

  const card = await openCard(t, {replies: {net_translate: {value: {text: '你好'}}}});
  await emit(card, 'inplace-translate-text', 'Hello there');
  await card.waitForFunction(() => window.__stub.invoked('net_translate').length === 1);
  await card.locator('#target').selectOption('ja');
  await flush(card);
  assert.deepEqual((await invoked(card, 'net_translate')).map((c) => [c.args.text, c.args.settings.targetLang]),
      [['Hello there', 'zh-CN'], ['Hello there', 'ja']]);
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

test('one capture is translated once, however often its events and the poll bring it', async (t) => {
  const page = await openCard(t, {replies: {get_inplace_state: {value: {epoch: 0, pending: null, text: null,
    detail: null, error: null}}}});
  const image = await picture(page);
  const pending = (epoch) => ({epoch, height: 100, image, msg: '正在识别截图文字…', shotMode: 'image', width: 400});
  // The shell sends each event to the card and to every window, and the card hears both on
  // two subscriptions: four deliveries of each, then the poll with the same capture.
  const deliver = async (epoch, blocks = BLOCKS) => {
    for (let i = 0; i < 4; i++) await emit(page, 'inplace-shot-pending', pending(epoch));
    for (let i = 0; i < 4; i++) await emit(page, 'inplace-translate-detail', {...detail(image, {blocks}), epoch});
    for (let i = 0; i < 4; i++) await emit(page, 'inplace-translate-text', {epoch, text: 'Hello\nWorld wide\nBye'});
    await page.evaluate(([s, d]) => window.__stub.setReply('get_inplace_state', {value: s}),
        [{epoch, pending: pending(epoch), text: 'Hello', detail: detail(image, {blocks}), error: null}]);
    await ticks(page, 450);
  };
  const requests = async () => (await invoked(page, 'net_translate')).map((c) => c.args.text);
  await deliver(1);
  assert.deepEqual(await requests(), ['[1] Hello\n[2] World wide\n[3] Bye']);
  await settle(page, 0, {value: {text: '[1] 你好\n[2] 世界\n[3] 再见'}});
  await page.waitForFunction(() => document.querySelectorAll('#overlay-layer .box').length === 3);
  await ticks(page, 450);
  assert.equal((await requests()).length, 1, 'nothing more once it is shown');

  // The next capture gets its own pass; a late delivery of the one before is left alone.
  await deliver(2, [BLOCKS[0]]);
  await emit(page, 'inplace-translate-detail', {...detail(image), epoch: 1});
  assert.deepEqual((await requests()).slice(1), ['Hello']);
  // A capture that begins while the pass before it runs keeps that pass's answer off its card.
  for (let i = 0; i < 4; i++) await emit(page, 'inplace-shot-pending', pending(3));
  await settle(page, 1, {value: {text: '你好'}});
  await flush(page);
  assert.equal(await page.locator('#overlay-layer .box').count(), 0);
  assert.equal(await text(page, '#pill-text'), '正在识别截图文字…');
  assert.equal(await page.locator('#pill').isVisible(), true);
  await page.assertClean();
});

test('failures the HTTP client words in English are shown in the user\'s words', async (t) => {
  const page = await openCard(t);
  let n = 0;
  for (const [rejected, words] of HTTP_CLIENT_FAILURES) {
    const before = await text(page, '#engine-label');
    await emit(page, 'inplace-translate-text', 'Hello there ' + n);
    await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
    await settle(page, n++, {error: rejected});
    await page.waitForFunction((shown) => {
      const label = document.getElementById('engine-label').textContent;
      return label.startsWith('翻译失败') && label !== shown;
    }, before);
    assert.equal(await text(page, '#dst-box'), '翻译失败：' + words, rejected);
    assert.equal(await text(page, '#engine-label'), '翻译失败：' + words, rejected);
  }
});

test('a failed pass names the engine\'s reason in the foot as well as in the text box', async (t) => {
  const page = await openCard(t);
  const image = await picture(page);
  await emit(page, 'inplace-translate-detail', detail(image));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 0, {error: 'Google 翻译返回 HTTP 429'});
  await page.waitForFunction(() => document.getElementById('engine-label').textContent !== 'RapidOCR (PP-OCRv4)');
  assert.equal(await text(page, '#engine-label'), '翻译失败：Google 翻译返回 HTTP 429');
  assert.equal(await page.locator('#engine-label').getAttribute('title'), '翻译失败：Google 翻译返回 HTTP 429',
      'the whole reason where the foot cuts it short');
  assert.equal(await page.locator('#engine-label').isVisible(), true, 'seen in the image view');
  assert.deepEqual(await page.evaluate(() => {
    const label = document.getElementById('engine-label');
    return {whole: label.scrollHeight <= label.clientHeight + 1 && label.scrollWidth <= label.clientWidth + 1,
      hint: document.getElementById('hint').checkVisibility()};
  }), {whole: true, hint: false}, 'the whole reason, in the hint\'s room');
  await page.locator('#tab-text').click();
  assert.equal(await text(page, '#dst-box'), '翻译失败：Google 翻译返回 HTTP 429');

  // The whole-text fall-back says why too; a pass that then succeeds clears the reason.
  await emit(page, 'inplace-translate-detail', detail(image, {blocks: [], fullText: 'Hello there'}));
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 1, {value: {error: '网络异常：连接被拒绝'}});
  await page.waitForFunction(() => document.getElementById('engine-label').textContent.includes('连接被拒绝'));
  assert.equal(await text(page, '#engine-label'), '翻译失败：网络异常：连接被拒绝');
  await emit(page, 'inplace-translate-text', 'Hello there');
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 2, {value: {text: '你好'}});
  await page.waitForFunction(() => document.getElementById('engine-label').textContent === 'RapidOCR · 免费翻译');
  assert.equal(await page.locator('#engine-label').getAttribute('title'), '');
});

// Dense lines as a man page or a terminal shows them, drawn in the browser: each line's block
// hugs its glyphs, as the recogniser's boxes do.
const MAN_PAGE = ['NAME', '  ls - list directory contents', 'SYNOPSIS', '  ls [OPTION]... [FILE]...',
  'DESCRIPTION', '  List information about the FILEs (the current directory by default).',
  '  -a, --all  do not ignore entries starting with .', '  -l  use a long listing format'];

const denseText = (page, {paper, ink}) => page.evaluate(([lines, paperColour, inkColour]) => {
  const canvas = document.createElement('canvas');
  canvas.width = 560;
  canvas.height = 8 + lines.length * 17;
  const c = canvas.getContext('2d');
  c.fillStyle = paperColour;
  c.fillRect(0, 0, canvas.width, canvas.height);
  c.fillStyle = inkColour;
  c.font = 'bold 14px monospace';
  c.textBaseline = 'alphabetic';
  const blocks = lines.map((line, i) => {
    const baseline = 4 + i * 17 + 13;
    c.fillText(line, 6, baseline);
    const m = c.measureText(line);
    const left = Math.floor(6 + m.actualBoundingBoxLeft * -1);
    const top = Math.floor(baseline - m.actualBoundingBoxAscent);
    return {text: line.trim(), x: left, y: top, width: Math.ceil(m.width), score: 0.9,
      height: Math.ceil(m.actualBoundingBoxAscent + m.actualBoundingBoxDescent)};
  });
  return {image: canvas.toDataURL('image/png'), blocks, height: canvas.height};
}, [MAN_PAGE, paper, ink]);

test('the boxes take the colour of the page under dense text', async (t) => {
  const LIGHT = 'rgba(255, 255, 255, 0.95)';
  const DARK = 'rgba(24, 25, 30, 0.94)';
  const cases = [
    ['black on a white man page', {paper: '#ffffff', ink: '#111111'}, LIGHT],
    ['grey on a dark terminal', {paper: '#1e1e1e', ink: '#d4d4d4'}, DARK],
    ['green on a black terminal', {paper: '#000000', ink: '#4ade80'}, DARK],
    ['dark blue on pale yellow', {paper: '#fef9c3', ink: '#1e3a8a'}, LIGHT],
  ];
  for (const [what, colours, expected] of cases) {
    const page = await openCard(t);
    const {image, blocks, height} = await denseText(page, colours);
    await emit(page, 'inplace-translate-detail', {fullText: MAN_PAGE.join('\n'), blocks, imgW: 560, imgH: height,
      imageB64: image, shotMode: 'image'});
    await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
    await settle(page, 0, {value: {text: blocks.map((b, i) => `[${i + 1}] 译文${i + 1}`).join('\n')}});
    await page.waitForFunction((n) => document.querySelectorAll('#overlay-layer .box').length === n, blocks.length);
    const backgrounds = (await boxes(page)).map((b) => b.background);
    assert.deepEqual(backgrounds, blocks.map(() => expected), what);
  }
});

test('the text card shows a three-line translation in whole lines and scrolls by lines', async (t) => {
  const page = await harness.open(t, {page: 'inplace.html', label: 'inplace', clock: true,
    viewport: {width: 460, height: 240}, replies: {net_translate: 'hold'}});
  const image = await picture(page);
  await emit(page, 'inplace-shot-pending', {epoch: 1, height: 100, image, msg: '正在识别截图文字…', shotMode: 'inplace',
    width: 400});
  await emit(page, 'inplace-translate-detail', {...detail(image, {shotMode: 'inplace'}), epoch: 1});
  await page.waitForFunction(() => window.__stub.held('net_translate') === 1);
  await settle(page, 0, {value: {text: '[1] 第一行译文\n[2] 第二行译文\n[3] 第三行译文'}});
  await page.waitForFunction(() => document.getElementById('dst-box').textContent.includes('第三行'));
  // Every line box of both scrollers lies wholly inside the shown part or wholly outside it.
  const lines = () => page.evaluate(() => ['src-text', 'dst-box'].map((id) => {
    const box = document.getElementById(id);
    const view = box.getBoundingClientRect();
    const top = view.top + box.clientTop;
    const bottom = top + box.clientHeight;
    const range = document.createRange();
    range.selectNodeContents(box);
    const rects = Array.from(range.getClientRects()).filter((r) => r.height > 0);
    const rows = [...new Map(rects.map((r) => [Math.round(r.top), r])).values()];
    return {id, scrollTop: box.scrollTop, lineHeight: parseFloat(getComputedStyle(box).lineHeight),
      clientHeight: box.clientHeight, scrollHeight: box.scrollHeight, more: box.classList.contains('more'),
      shown: rows.filter((r) => r.top >= top - 0.5 && r.bottom <= bottom + 0.5).length,
      cut: rows.filter((r) => r.top < bottom - 0.5 && r.bottom > bottom + 0.5 || r.top < top - 0.5 && r.bottom > top + 0.5)
        .length};
  }));
  const [source, translation] = await lines();
  for (const box of [source, translation]) {
    assert.equal(box.cut, 0, `${box.id}: no line cut ${JSON.stringify(box)}`);
    assert.equal(box.clientHeight % box.lineHeight, 0, `${box.id}: a whole number of lines`);
    assert.ok(box.shown >= 1, `${box.id}: ${JSON.stringify(box)}`);
  }
  // "第一行译文", a blank line, "第二行译文", ...: more than the card holds, with a bar that says so.
  assert.ok(translation.shown >= 3, JSON.stringify(translation));
  assert.ok(translation.scrollHeight > translation.clientHeight, JSON.stringify(translation));
  assert.equal(translation.more, true, 'marked as having more');
  assert.equal(source.more, source.scrollHeight > source.clientHeight);

  // A scroll that stops between lines (a touchpad's few pixels, a dragged bar) comes to rest
  // on the nearest line, down to the last.
  // The page hears of a scroll at its next frame, not when the position changes: the
  // settling timer is run (on the faked clock) only once the page has heard of it, or a busy
  // machine would run the clock before the timer was ever set.
  for (const stop of [13, 29, 1000]) {
    await page.evaluate((top) => new Promise((heard) => {
      const box = document.getElementById('dst-box');
      box.addEventListener('scroll', () => heard(), {once: true});
      box.scrollTop = top;
    }), stop);
    await ticks(page, 200);
    const [, now] = await lines();
    assert.equal(now.scrollTop % now.lineHeight, 0, JSON.stringify(now));
    assert.equal(now.cut, 0, JSON.stringify(now));
  }
  const [, end] = await lines();
  assert.equal(end.scrollTop, end.scrollHeight - end.clientHeight, 'the last line reached');
  assert.equal(end.more, false);
  assert.match(await page.evaluate(() => {
    const box = document.getElementById('dst-box');
    const range = document.createRange();
    range.selectNodeContents(box);
    const rects = Array.from(range.getClientRects());
    const bottom = box.getBoundingClientRect().top + box.clientTop + box.clientHeight;
    return String(rects.filter((r) => r.bottom <= bottom + 0.5).length > 0) + ':' + box.textContent.slice(-5);
  }), /^true:第三行译文$/);
  await page.assertClean();
});
