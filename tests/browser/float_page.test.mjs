// The float page in Chromium against a stub of the shell that records calls and answers
// get_float_dock_info as each test says.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, invoked, flush, settle, emit} from './lib/harness.mjs';
import {HTTP_CLIENT_FAILURES} from './lib/failure_texts.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const dockInfo = (over = {}) => ({x: 1804, y: 500, width: 96, height: 96, sf: 1, mL: 0, mT: 0, mR: 1920,
  mB: 1080, cx: 10, cy: 10, cursorInWindow: false, mouseDown: false, ...over});

async function openFloat(t, {info = dockInfo(), replies = {}, storage = {}} = {}) {
  const page = await harness.open(t, {page: 'float.html', label: 'float', clock: true,
    viewport: {width: 340, height: 400}, storage,
    replies: {get_float_dock_info: {value: info}, net_translate: 'hold', ...replies}});
  return page;
}

// A click while the ball is still moving to or from its edge is let go (by design); the
// clicks below come once that move has answered, however long the machine takes.
async function untilStill(page) {
  for (let task = 0; task < 500 && await page.evaluate(() => window.__dockDbg.busy); ++task) await flush(page);
  assert.equal(await page.evaluate(() => window.__dockDbg.busy), false, 'the ball stays busy');
}

const positions = (page) => page.evaluate(() => window.__stub.windowCalls('setPosition').map((p) => [p.x, p.y]));

async function ticks(page, ms) {
  await page.clock.runFor(ms);
  await flush(page);
}

test('the ball docks itself at the right edge and undocks on a click', async (t) => {
  const page = await openFloat(t);
  const [mode] = await invoked(page, 'set_float_mode');
  assert.deepEqual(mode.args, {mode: 'ball', size: 96});
  assert.equal(await page.locator('#ball').isVisible(), true);
  await ticks(page, 1200 + 5 * 120);
  assert.deepEqual((await positions(page)).at(-1), [1841, 500]);
  assert.equal(await page.evaluate(() => document.body.className.includes('dock-right')), true);
  await page.evaluate(() => window.__stub.setReply('get_float_dock_info', {value: {x: 1841, y: 500, width: 96,
    height: 96, sf: 1, mL: 0, mT: 0, mR: 1920, mB: 1080, cx: 1850, cy: 540, cursorInWindow: true, mouseDown: false}}));
  await untilStill(page);
  await page.locator('#ball-face').click();
  await ticks(page, 0);
  assert.deepEqual((await positions(page)).at(-1), [1920 - 96 - 10, 500]);
  assert.equal(await page.evaluate(() => window.__dockDbg.docked), false);
  await page.assertClean();
});

test('a wall clock set back after an undock keeps the wait before docking again to its length', async (t) => {
  const page = await openFloat(t);
  await ticks(page, 1200 + 5 * 120);
  assert.equal(await page.evaluate(() => window.__dockDbg.docked), true);
  await page.evaluate(() => window.__stub.setReply('get_float_dock_info', {value: {x: 1841, y: 500, width: 96,
    height: 96, sf: 1, mL: 0, mT: 0, mR: 1920, mB: 1080, cx: 1850, cy: 540, cursorInWindow: true, mouseDown: false}}));
  await untilStill(page);
  await page.locator('#ball-face').click();
  await ticks(page, 0);
  assert.equal(await page.evaluate(() => window.__dockDbg.docked), false);
  await page.evaluate((info) => window.__stub.setReply('get_float_dock_info', {value: info}), dockInfo({x: 1814}));
  // A clock kept in local time, 8 h ahead, is put right.
  await page.clock.setSystemTime(await page.evaluate(() => Date.now() - 8 * 3600 * 1000));
  await ticks(page, 6000 + 10 * 120);
  assert.equal(await page.evaluate(() => window.__dockDbg.docked), true, 'docked again after its wait');
  assert.deepEqual((await positions(page)).at(-1), [1841, 500]);
});

test('a ball under the cursor does not dock', async (t) => {
  const page = await openFloat(t, {info: dockInfo({cursorInWindow: true})});
  await ticks(page, 5000);
  assert.deepEqual(await positions(page), []);
});

test('a press during a pending sample keeps the ball where it is', async (t) => {
  const page = await openFloat(t, {replies: {get_float_dock_info: 'hold'}});
  await ticks(page, 1200 + 120);
  assert.equal(await page.evaluate(() => window.__stub.held('get_float_dock_info')), 1);
  await ticks(page, 600);
  assert.equal(await page.evaluate(() => window.__stub.held('get_float_dock_info')), 1, 'no second sample while one is out');
  await page.locator('#ball').dispatchEvent('mousedown', {button: 0, detail: 1, screenX: 5, screenY: 5});
  await page.evaluate((info) => window.__stub.settle('get_float_dock_info', 0, {value: info}), dockInfo());
  await ticks(page, 0);
  assert.deepEqual(await positions(page), []);
  assert.equal(await page.evaluate(() => window.__dockDbg.pressing), true);
});

test('dropped text opens the panel and is translated there', async (t) => {
  const page = await openFloat(t);
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', '  good morning ');
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
  });
  await ticks(page, 0);
  assert.equal(await page.locator('#panel').isVisible(), true);
  const modes = (await invoked(page, 'set_float_mode')).map((c) => c.args.mode);
  assert.deepEqual(modes, ['ball', 'panel']);
  const [call] = await invoked(page, 'net_translate');
  assert.equal(call.args.text, 'good morning');
  assert.equal(call.args.settings.targetLang, 'zh-CN');
  await page.evaluate(() => window.__stub.settle('net_translate', 0, {value: {text: '早上好', detected: 'en', engine: 'g'}}));
  await ticks(page, 0);
  assert.equal(await page.locator('#output').innerText(), '早上好');
  assert.equal(await page.locator('#meta').innerText(), '');
});

test('a stored member a translation cannot read is left out of the request; the record stays', async (t) => {
  const settings = {engine: 'google', targetLang: 'en', deeplKey: 5, openaiModel: null, profile: 7,
    glossary: [{src: 'a', dst: 'b'}, 'x']};
  const page = await openFloat(t, {storage: {ql_settings: settings}});
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  await page.locator('#input').fill('hello');
  await page.evaluate(() => { window.doTranslate(); });
  await ticks(page, 0);
  const [call] = await invoked(page, 'net_translate');
  assert.equal(JSON.stringify(call.args.settings), JSON.stringify({engine: 'google', sourceLang: 'auto',
    targetLang: 'en', profile: 'general', glossary: [{src: 'a', dst: 'b'}]}));
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('ql_settings'))), settings);
});

test('an image pasted into the input is recognised, then translated', async (t) => {
  const page = await openFloat(t, {replies: {ocr_image: {value: {text: 'Hello'}}}});
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], 'x.png', {type: 'image/png'}));
    const input = document.getElementById('input');
    input.focus();
    input.dispatchEvent(new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));
  });
  await page.waitForFunction(() => window.__stub.invoked('net_translate').length === 1);
  const [ocr] = await invoked(page, 'ocr_image');
  assert.match(ocr.args.payload.data, /^data:image\/png;base64,iVBORw0KGgo=$/);
  assert.equal(await page.locator('#img-name').innerText(), '剪贴板图片');
  const [call] = await invoked(page, 'net_translate');
  assert.equal(call.args.text, 'Hello');
  assert.equal(await page.locator('#input').inputValue(), '', 'the recognised text stays out of the input');
});

// The shell's image of the clipboard (read natively on Ctrl+V) may reach the page before or
// after the web view's own empty paste event; either way it is taken, and only once.
test('the shell\'s pasted image is taken before or after the empty paste event, within 3 s', async (t) => {
  const page = await openFloat(t, {replies: {ocr_image: {value: {text: 'Hello'}}}});
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  const nativeImage = (n) => page.evaluate((n) =>
    window.__stub.emit('intake-image-paste', {dataUrl: 'data:image/png;base64,' + 'A'.repeat(n)}), n);
  const emptyPaste = () => page.evaluate(() => {
    const input = document.getElementById('input');
    input.focus();
    input.dispatchEvent(new ClipboardEvent('paste', {clipboardData: new DataTransfer(), bubbles: true, cancelable: true}));
  });
  const ocrCalls = async () => (await invoked(page, 'ocr_image')).map((c) => c.args.payload.data.length);
  await page.evaluate(() => document.getElementById('input').focus());

  await nativeImage(4);  // first the shell's image, then the event
  await ticks(page, 500);
  await emptyPaste();
  await ticks(page, 0);
  assert.equal((await ocrCalls()).length, 1);
  await page.waitForFunction(() => window.__stub.invoked('net_translate').length === 1);

  await emptyPaste();  // first the event, then the shell's image
  await ticks(page, 500);
  await nativeImage(8);
  await ticks(page, 0);
  assert.equal((await ocrCalls()).length, 2);

  await nativeImage(12);  // a stale image: the next paste event is 3 s later
  await ticks(page, 3500);
  await emptyPaste();
  await ticks(page, 0);
  assert.equal((await ocrCalls()).length, 2, 'an image older than 3 s is not taken');
});

// A clipboard holding a text and an image, pasted with Ctrl+V: the web view's paste event
// carries only the text and puts it in; the shell's image follows. The image alone is taken:
// the text comes out again and what was typed before stays, with its selection.
test('a paste of a text and an image recognises the image and leaves the input as it was', async (t) => {
  const page = await openFloat(t, {replies: {ocr_image: {value: {text: 'Hello'}}}});
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  const input = page.locator('#input');
  await input.fill('typed before');
  await page.evaluate(() => document.getElementById('input').setSelectionRange(6, 6));
  await page.evaluate(() => navigator.clipboard.writeText(' the copied text '));
  await page.keyboard.press('Control+V');
  await page.waitForFunction(() => document.getElementById('input').value === 'typed  the copied text before');
  await ticks(page, 100);
  await emit(page, 'intake-image-paste', {dataUrl: 'data:image/png;base64,iVBORw0KGgo='});
  await page.waitForFunction(() => window.__stub.invoked('net_translate').length === 1);
  assert.deepEqual((await invoked(page, 'ocr_image')).map((c) => c.args.payload), [{data: 'data:image/png;base64,iVBORw0KGgo='}]);
  assert.equal((await invoked(page, 'net_translate'))[0].args.text, 'Hello');
  assert.equal(await input.inputValue(), 'typed before', 'the pasted text came out again');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('input').selectionStart,
    document.getElementById('input').selectionEnd]), [6, 6]);

  // Typed into after the paste and before the image came: the text stays, the image is read.
  await page.keyboard.press('Control+V');
  await page.waitForFunction(() => document.getElementById('input').value === 'typed  the copied text before');
  await page.keyboard.type('!');
  await ticks(page, 100);
  await emit(page, 'intake-image-paste', {dataUrl: 'data:image/png;base64,AAAA'});
  await ticks(page, 0);
  assert.equal((await invoked(page, 'ocr_image')).length, 2);
  assert.equal(await input.inputValue(), 'typed  the copied text !before');
  await page.assertClean();
});

test('a second image while the first is recognised is dropped; openai without key or login is refused', async (t) => {
  const page = await openFloat(t, {replies: {ocr_image: 'hold'},
    storage: {ql_settings: {engine: 'openai', targetLang: 'en', openaiKey: '  '}}});
  await page.evaluate(() => { window.ocrAndTranslate({url: 'https://a/1.png'}, '一'); });
  await ticks(page, 0);
  await page.evaluate(() => { window.ocrAndTranslate({url: 'https://a/2.png'}, '二'); });
  await ticks(page, 0);
  assert.equal((await invoked(page, 'ocr_image')).length, 1);
  assert.equal(await page.locator('#meta').innerText(), '正在识别「一」中的文字…');
  await page.evaluate(() => window.__stub.settle('ocr_image', 0, {value: {text: 'hi'}}));
  await ticks(page, 0);
  assert.equal(await page.locator('#meta').innerText(), '失败：会员 AI 翻译需要先登录，或在设置中填写自备 API Key');
  assert.equal((await invoked(page, 'net_translate')).length, 0);
});

test('the settings pane shows a stored key that does not open this run as locked', async (t) => {
  const sealedElsewhere = 'qlenc1:' + Buffer.from(crypto.getRandomValues(new Uint8Array(48))).toString('base64');
  const page = await openFloat(t, {storage: {ql_settings: {engine: 'deepl', targetLang: 'zh-CN', deeplKey: sealedElsewhere}}});
  const field = page.locator('#set-deepl-key');
  assert.equal(await field.inputValue(), '');
  assert.equal(await field.getAttribute('placeholder'), '🔒 已保存，本次无法读取（密钥环未解锁）；输入新值将替换它');
});

test('a failure takes the place of the last answer; a refused file takes the earlier picture away', async (t) => {
  const page = await openFloat(t, {replies: {ocr_image: 'hold', copy_text: {value: null}}});
  const shown = async () => ({output: await page.locator('#output').innerText(), meta: await page.locator('#meta').innerText(),
    image: await page.locator('#img-box').isVisible()});
  // Types the text, translates it and settles that translation with the outcome.
  const answer = async (text, outcome) => {
    await page.evaluate((t) => { document.getElementById('input').value = t; window.doTranslate(); }, text);
    await ticks(page, 0);
    await settle(page, (await invoked(page, 'net_translate')).length - 1, outcome);
  };
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  const failures = [
    ['a recognition', async () => {
      await page.evaluate(() => { window.ocrAndTranslate({url: 'https://a/1.png'}, '一'); });
      await ticks(page, 0);
      await settle(page, 0, {value: {error: '模型缺失'}}, 'ocr_image');
    }, '图片识别失败：模型缺失', true],
    ['a translation', () => answer('again', {error: '网络不通'}), '失败：网络不通', true],
    ['a screenshot', () => emit(page, 'float-shot-error', '截图识别失败：超时'), '截图识别失败：超时', true],
    ['a file that is no image', () => emit(page, 'intake-file-drop', {error: '不是图片文件', name: 'a.txt'}),
      '图片识别失败：不是图片文件', false],
  ];
  for (const [what, fail, meta, keepsImage] of failures) {
    await page.evaluate(() => window.showImage({data: 'data:image/png;base64,AAAA'}, 'old.png'));
    await answer('hello', {value: {text: '你好', detected: 'en', engine: 'g'}});
    await ticks(page, 0);
    assert.equal(await page.locator('#output').innerText(), '你好', what);
    await fail();
    await ticks(page, 0);
    assert.deepEqual(await shown(), {output: '译文', meta, image: keepsImage}, what);
    await page.locator('#btn-copy').click();
    assert.equal((await invoked(page, 'copy_text')).length, 0, `${what}: nothing left to copy`);
  }
});

test('failures the HTTP client words in English are shown in the user\'s words', async (t) => {
  const page = await openFloat(t);
  await page.evaluate(() => window.setMode('panel'));
  await ticks(page, 0);
  let n = 0;
  for (const [rejected, words] of HTTP_CLIENT_FAILURES) {
    await page.evaluate(() => { document.getElementById('input').value = 'hello'; window.doTranslate(); });
    await ticks(page, 0);
    await settle(page, n++, {error: rejected});
    await ticks(page, 0);
    assert.equal(await page.locator('#meta').innerText(), '失败：' + words, rejected);
  }
});

test('the drop hint of a docked ball keeps to its visible part', async (t) => {
  for (const size of [96, 64]) {
    const page = await harness.open(t, {page: 'float.html', label: 'float', clock: true,
      viewport: {width: size, height: size}, storage: {ql_settings: {ballSize: size}},
      replies: {get_float_dock_info: {value: dockInfo({width: size, height: size})}}});
    for (const edge of ['right', 'left', 'bottom', 'top']) {
      const box = await page.evaluate((edge) => {
        document.body.classList.add('docked', 'dock-' + edge, 'dropping');
        const hint = document.querySelector('.drop-card strong');
        const r = hint.getBoundingClientRect();
        const cut = hint.scrollWidth > hint.clientWidth;
        document.body.classList.remove('docked', 'dock-' + edge, 'dropping');
        return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, cut};
      }, edge);
      const peek = Math.max(52, size * 0.82);
      const seen = {right: [0, 0, peek, size], left: [size - peek, 0, size, size],
        bottom: [0, 0, size, peek], top: [0, size - peek, size, size]}[edge];
      const where = `${size} px ball docked ${edge}: ${JSON.stringify(box)}`;
      assert.ok(box.left >= seen[0] && box.top >= seen[1] && box.right <= seen[2] && box.bottom <= seen[3], where);
      assert.equal(box.cut, false, where);
    }
  }
});
