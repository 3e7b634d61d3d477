// Screenshot translation in the real program under Xvfb: Alt+D opens the overlay over a
// frozen picture of the monitor, a drag made with xdotool selects known text, and the
// recognised text reaches the window its shot mode names; Escape, a click and a blank area.
// With QL_SCREENSHOT_DIR set, screenshots of the overlay during a drag are kept there.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {waitFor, findWindows, windowInfo} from './lib/session.mjs';
import {OVERLAY, INPLACE, ROOT_RGB, shownWindow, startShotApp, openOverlay, drag} from './lib/shot.mjs';

const MASK_KEEPS = 1 - 0.32;

// The colours of screen pixels as [r, g, b], from one picture of the screen.
function screenPixels(session, points) {
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'],
      {env: session.env, maxBuffer: 64 << 20});
  const width = Number(execFileSync('xdpyinfo', {env: session.env}).toString()
      .match(/dimensions:\s+(\d+)x/)[1]);
  return points.map(([x, y]) => [...rgb.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)]);
}

function assertColour(actual, expected, what) {
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= 3),
      `${what}: ${JSON.stringify(actual)}, expected about ${JSON.stringify(expected)}`);
}

// Every event that reaches the main page is kept for the test to read.
async function startApp(t) {
  const {session, app} = await startShotApp(t);
  await app.eval('main', `(() => {
    window.__shotEvents = [];
    for (const name of ['shot-pending', 'translate-text', 'shot-error', 'inplace-shot-pending',
                        'inplace-translate-detail', 'inplace-translate-text', 'inplace-shot-error']) {
      window.__QUORLIN__.event.listen(name, (e) => window.__shotEvents.push({name, payload: e.payload}));
    }
    return true;
  })()`);
  return {session, app};
}

const events = (app) => app.eval('main', 'JSON.stringify(window.__shotEvents)').then(JSON.parse);

async function setShotMode(app, mode) {
  await app.eval('main', `(localStorage.setItem('ql_settings', JSON.stringify({shotMode: ${JSON.stringify(mode)}})), true)`);
}

test('a drag over known text sends the recognised text to the main window in panel mode', async (t) => {
  const {session, app} = await startApp(t);
  await setShotMode(app, 'panel');
  const overlay = await openOverlay(session, app);
  const info = await windowInfo(session, overlay);
  assert.deepEqual([info.x, info.y, info.width, info.height], [0, 0, 1600, 1000], 'the whole monitor');
  await session.screenshot('shot-overlay-idle');
  assert.equal(await app.eval('overlay', "document.getElementById('hint').textContent"),
      '拖拽框选要翻译的区域 · 按 Esc 取消');
  // Painted to its far corners: the desktop beside the main window and the text board, both
  // dimmed by the mask over the frozen picture.
  const dimmed = (rgb) => rgb.map((v) => Math.floor(v * MASK_KEEPS));
  const corners = [[1590, 990], [1590, 10], [10, 990], [1200, 700]];
  const seen = screenPixels(session, [...corners, [900, 600]]);
  corners.forEach(([x, y], i) => assertColour(seen[i], dimmed(ROOT_RGB), `the desktop at ${x}, ${y}`));
  assertColour(seen[4], dimmed([255, 255, 255]), 'the text board at 900, 600');
  await drag(session, app, [20, 20], [520, 220], {screenshot: 'shot-overlay-drag'});
  await waitFor('the overlay to close', async () => (await findWindows(session, OVERLAY)).length === 0);
  const got = await waitFor('the recognised text', async () => {
    const list = await events(app);
    return list.some((e) => e.name === 'translate-text') && list;
  }, 60000);
  const names = got.map((e) => e.name);
  assert.deepEqual(names, ['shot-pending', 'translate-text']);
  const pending = got[0].payload;
  assert.equal(pending.msg, '正在识别截图文字…');
  assert.equal(pending.shotMode, 'panel');
  assert.deepEqual([pending.width, pending.height], [500, 200]);
  assert.match(pending.image, /^data:image\/png;base64,/);
  assert.match(got[1].payload, /Hello World/);
  assert.match(got[1].payload, /你好世界/);
});

test('image mode shows the in-place card and its state holds the blocks', async (t) => {
  const {session, app} = await startApp(t);
  await setShotMode(app, 'image');
  await openOverlay(session, app);
  await drag(session, app, [20, 20], [520, 220]);
  const got = await waitFor('the detail', async () => {
    const list = await events(app);
    return list.some((e) => e.name === 'inplace-translate-text') && list;
  }, 60000);
  // Each in-place event goes to the card and then to every window: every page hears both.
  assert.deepEqual(got.map((e) => e.name),
      ['inplace-shot-pending', 'inplace-shot-pending', 'inplace-translate-detail',
        'inplace-translate-detail', 'inplace-translate-text', 'inplace-translate-text']);
  assert.ok(await shownWindow(session, INPLACE), 'the card is up');
  const state = await app.eval('main', "window.__QUORLIN__.core.invoke('get_inplace_state')");
  assert.equal(state.epoch, 1);
  assert.equal(state.error, null);
  assert.equal(state.detail.shotMode, 'image');
  assert.ok(state.detail.blocks.length >= 2, JSON.stringify(state.detail.blocks.map((b) => b.text)));
  assert.ok(state.detail.blocks.some((b) => /Hello/.test(b.text)));
  assert.deepEqual([state.detail.imgW, state.detail.imgH], [500, 200]);
  assert.match(state.text, /你好世界/);
});

test('Escape and a click without a drag cancel; a blank area ends with no text', async (t) => {
  const {session, app} = await startApp(t);
  await setShotMode(app, 'image');
  await openOverlay(session, app);
  await session.x('xdotool', ['key', 'Escape']);
  await waitFor('Escape to close the overlay', async () => (await findWindows(session, OVERLAY)).length === 0);

  await openOverlay(session, app);
  await drag(session, app, [300, 300], [300, 300]);
  await waitFor('a click to close the overlay', async () => (await findWindows(session, OVERLAY)).length === 0);
  assert.deepEqual(await events(app), [], 'nothing was captured');

  // Right of the main window the root window is one flat colour.
  await openOverlay(session, app);
  await drag(session, app, [1200, 300], [1500, 500]);
  const got = await waitFor('the outcome', async () => {
    const list = await events(app);
    return list.some((e) => ['inplace-shot-error', 'inplace-translate-text'].includes(e.name)) && list;
  }, 60000);
  assert.deepEqual(got.map((e) => e.name), ['inplace-shot-pending', 'inplace-shot-pending',
    'inplace-shot-error', 'inplace-shot-error'], JSON.stringify(got.slice(2)));
  assert.equal(got[2].payload, '截图中未识别到文字，请重试或把框拉大一点');
});

test('a second Alt+D on another monitor captures that monitor; the crop and the card follow it', async (t) => {
  // One wide screen split into two monitors of different sizes; the text on the right one.
  const left = [0, 0, 800, 600];
  const right = [800, 0, 1024, 768];
  const {session, app} = await startShotApp(t, {screen: '1824x768x24', at: [820, 40],
    env: {QL_TEST_MONITORS: [left, right].map((m) => m.join(',')).join(';')},
    translate: (q) => q.toUpperCase(), settings: {shotMode: 'image', targetLang: 'zh-CN'}});
  await openOverlay(session, app, {pointer: [300, 300], area: left});
  // The overlay stays open on the left monitor while the pointer goes right and Alt+D again.
  await openOverlay(session, app, {pointer: [1500, 500], area: right});
  assert.equal((await findWindows(session, OVERLAY)).length, 1);
  await session.screenshot('shot-overlay-second-monitor');
  const backdrop = await app.eval('overlay', `(async () => {
    const picture = new Image();
    picture.src = getComputedStyle(document.body).backgroundImage.slice(5, -2);
    await picture.decode();
    return [picture.naturalWidth, picture.naturalHeight];
  })()`);
  assert.deepEqual(backdrop, [1024, 768], 'the picture of the monitor it covers');

  // Page pixels from that monitor's corner: the main window's text at 860, 80 on the screen.
  await drag(session, app, [840, 60], [1340, 260]);
  const card = await waitFor('the card', () => shownWindow(session, INPLACE), 30000);
  await app.ready('inplace');
  const drawn = await waitFor('the translations drawn', async () => {
    const texts = JSON.parse(await app.eval('inplace',
        "JSON.stringify(Array.from(document.querySelectorAll('#overlay-layer .box')).map((b) => b.textContent))"));
    return texts.length >= 1 && texts;
  }, 60000);
  assert.ok(drawn.some((x) => /HELLO WORLD/.test(x)), drawn.join('|'));
  const info = await windowInfo(session, card);
  assert.ok(info.x >= 800 && info.x + info.width <= 1824, 'the card on the right monitor: ' + JSON.stringify(info));
  await session.screenshot('inplace-card-second-monitor');
});
