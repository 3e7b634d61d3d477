// The in-place card in the real program under Xvfb: known text drawn in a window, Alt+D, a
// drag over it with xdotool, and the loopback engine's translations drawn over the captured
// picture on the card (image mode) or shown as a text card (inplace mode).
// With QL_SCREENSHOT_DIR set, screenshots of both card views are kept there.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {waitFor, windowInfo} from './lib/session.mjs';
import {INPLACE, shownWindow, startShotApp, openOverlay, drag} from './lib/shot.mjs';
import {shell, clipboardText} from './lib/clipboard.mjs';

// Each numbered line comes back marked and in capitals, so a drawn translation cannot be
// mistaken for the captured text under it.
const markLines = (q) => q.split('\n').map((line) => line.replace(/^(\[\d+\]\s*)?(.*)$/,
    (all, number, rest) => (number || '') + '译:' + rest.toUpperCase())).join('\n');

const startApp = (t, shotMode) =>
  startShotApp(t, {translate: markLines, settings: {shotMode, targetLang: 'zh-CN'}});

// Alt+D over the main window, then a drag from one corner to the other on the overlay.
async function selectRegion(session, app, from, to) {
  await openOverlay(session, app);
  await drag(session, app, from, to);
}

const painted = (app) =>
  app.eval('inplace', 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');

const cardState = (app) => app.eval('inplace', `JSON.stringify({
  view: document.getElementById('image-view').classList.contains('active') ? 'image' : 'text',
  boxes: Array.from(document.querySelectorAll('#overlay-layer .box')).map((b) => ({text: b.textContent,
    background: b.style.background, fontSize: parseFloat(b.style.fontSize)})),
  dst: document.getElementById('dst-box').innerText,
  src: document.getElementById('src-text').innerText,
  label: document.getElementById('engine-label').textContent,
  picture: (() => { const r = document.getElementById('shot').getBoundingClientRect(); return [r.width, r.height]; })(),
})`).then(JSON.parse);

test('image mode: the translations are drawn over the captured picture on the card', async (t) => {
  const {session, app, engine} = await startApp(t, 'image');
  await selectRegion(session, app, [20, 20], [520, 220]);
  const card = await waitFor('the card', () => shownWindow(session, INPLACE), 30000);
  await app.ready('inplace');
  const drawn = await waitFor('the translations drawn', async () => {
    const s = await cardState(app);
    return s.boxes.length >= 2 && s;
  }, 60000);
  assert.equal(drawn.view, 'image');
  const texts = drawn.boxes.map((b) => b.text);
  assert.ok(texts.some((x) => /^译:HELLO WORLD/.test(x)), texts.join('|'));
  assert.ok(texts.some((x) => /^译:你好世界/.test(x)), texts.join('|'));
  // Dark text on white: light boxes, sized to the 48 px lines (0.72 of the box, at most 32).
  for (const box of drawn.boxes) {
    assert.equal(box.background, 'rgba(255, 255, 255, 0.95)');
    assert.ok(box.fontSize >= 20 && box.fontSize <= 32, JSON.stringify(box));
  }
  assert.deepEqual(drawn.picture, [500, 200], 'the picture at its natural size');
  assert.match(drawn.label, /^RapidOCR · 免费翻译 \(\d+处译文\)$/);
  // One numbered request for all blocks.
  assert.ok(engine.requests.some((q) => /^\[1\] Hello World\n\[2\] 你好世界/.test(q)), JSON.stringify(engine.requests));

  const state = await app.eval('inplace', "window.__QUORLIN__.core.invoke('get_inplace_state')");
  assert.equal(state.epoch, 1);
  assert.equal(state.detail.shotMode, 'image');
  assert.deepEqual(state.detail.blocks.map((b) => b.text).slice(0, 2), ['Hello World', '你好世界']);
  assert.equal(state.pending.msg, '正在识别截图文字…');

  // As tall as the picture and the card's bars: no empty stage under the picture.
  const info = await windowInfo(session, card);
  assert.ok(info.width >= 500 + 16 && info.height === 200 + 75, JSON.stringify(info));
  await painted(app);
  await session.screenshot('inplace-image-view');

  await app.eval('inplace', "(document.getElementById('tab-text').click(), true)");
  const text = await cardState(app);
  assert.equal(text.view, 'text');
  assert.match(text.dst, /译:HELLO WORLD\n\n译:你好世界/);
  assert.match(text.src, /Hello World\n你好世界/);
  await painted(app);
  await session.screenshot('inplace-text-view');

  // The toolbar's copies reach the real clipboard: the translation, then the composed picture
  // at the picture's natural size.
  const click = (id) => app.eval('inplace', `(document.getElementById(${JSON.stringify(id)}).click(), true)`);
  await click('btn-copy-text');
  await waitFor('the translation on the clipboard', async () => /译:HELLO WORLD/.test(await clipboardText(session)));
  await click('tab-image');
  await click('btn-copy-image');
  const png = await waitFor('the composed picture on the clipboard', async () => {
    const out = await shell(session, 'xclip -selection clipboard -o -t image/png 2>/dev/null || true');
    return out.length > 24 && out;
  });
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [500, 200]);

  // Space held over the card shows the picture without the translations.
  await session.x('xdotool', ['windowactivate', '--sync', String(card)]);
  await app.eval('inplace', '(document.activeElement.blur(), true)');
  await session.x('xdotool', ['keydown', 'space']);
  await waitFor('the original', () =>
    app.eval('inplace', "document.getElementById('overlay-layer').classList.contains('original')"));
  await session.x('xdotool', ['keyup', 'space']);
  await waitFor('the translations again', () =>
    app.eval('inplace', "!document.getElementById('overlay-layer').classList.contains('original')"));

  // A dense selection's batch is too long for a request address and goes out as a form body;
  // every numbered line of it still comes back to its block.
  const lines = Array.from({length: 30}, (_, i) => `line ${i + 1} release notes window 截图翻译识别文字性能`);
  const dense = await app.eval('inplace', `(async () => {
    const {batch} = window.QuorlinInplace;
    const blocks = ${JSON.stringify(lines)}.map((text) => ({text}));
    const request = batch.batchRequest(blocks);
    const answer = await window.quorlin.netTranslate(request,
        {engine: 'google', sourceLang: 'auto', targetLang: 'zh-CN', profile: 'general', glossary: []});
    return JSON.stringify({request, entries: batch.parseBatchReply(answer.text, blocks.length)});
  })()`).then(JSON.parse);
  assert.ok(encodeURIComponent(dense.request).length > 2048, 'longer than an address holds');
  assert.equal(engine.requests.at(-1), dense.request);
  assert.deepEqual(dense.entries, lines.map((line) => '译:' + line.toUpperCase()));

  await session.x('xdotool', ['key', 'Escape']);
  await waitFor('Escape to hide the card', async () => (await shownWindow(session, INPLACE)) === 0);
});

test('inplace mode: a text card below the selection with the whole translation', async (t) => {
  const {session, app} = await startApp(t, 'inplace');
  await selectRegion(session, app, [20, 20], [520, 220]);
  const card = await waitFor('the card', () => shownWindow(session, INPLACE), 30000);
  await app.ready('inplace');
  const shown = await waitFor('the translation', async () => {
    const s = await cardState(app);
    return /译:HELLO WORLD/.test(s.dst) && s;
  }, 60000);
  assert.equal(shown.view, 'text');
  assert.match(shown.dst, /译:HELLO WORLD\n\n译:你好世界/);
  const info = await windowInfo(session, card);
  assert.deepEqual([info.width, info.height], [460, 240]);
  assert.ok(info.y >= 220, 'below the selection: ' + JSON.stringify(info));
  await painted(app);
  await session.screenshot('inplace-text-card');
});

test('each capture sends one translation request, however often its events reach the card', async (t) => {
  // Answers held back long enough that repeated passes would all have asked before any answer.
  const {session, app, engine} = await startShotApp(t, {translate: markLines, replyMs: 800,
    settings: {shotMode: 'image', targetLang: 'zh-CN'}});
  const boxTexts = () => app.eval('inplace',
      "JSON.stringify(Array.from(document.querySelectorAll('#overlay-layer .box')).map((b) => b.textContent))")
      .then(JSON.parse);
  await selectRegion(session, app, [20, 20], [520, 220]);
  await waitFor('the card', () => shownWindow(session, INPLACE), 30000);
  await app.ready('inplace');
  await waitFor('the first capture drawn', async () => (await boxTexts()).length >= 2, 60000);
  // Every delivery of the capture (four of each event, and the 150 ms poll) reached the card
  // before the held answer came back: a second pass would have asked by now.
  assert.equal(engine.requests.length, 1, JSON.stringify(engine.requests));
  assert.match(engine.requests[0], /^\[1\] Hello World\n\[2\] 你好世界/);

  // A second capture over the first line alone (the card, which lies over it, put away
  // first): one more request, for its one block.
  await app.eval('inplace', 'window.quorlin.hideInplace().then(() => true)');
  await waitFor('the card hidden', async () => (await shownWindow(session, INPLACE)) === 0);
  await selectRegion(session, app, [20, 30], [520, 115]);
  await waitFor('the second capture drawn', async () => {
    const texts = await boxTexts();
    return texts.length === 1 && /^译:HELLO WORLD/.test(texts[0]);
  }, 60000);
  assert.equal(engine.requests.length, 2, JSON.stringify(engine.requests));
  assert.match(engine.requests[1], /^Hello World$/);
  const state = await app.eval('inplace', "window.__QUORLIN__.core.invoke('get_inplace_state')");
  assert.equal(state.epoch, 2);
});
