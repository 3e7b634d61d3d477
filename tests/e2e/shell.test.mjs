// The program's start-up, main window, single instance, launch options and page security,
// tested on the real binary in a private X session.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo, activeWindow} from './lib/session.mjs';

const TITLE = '岚栖 Quorlin';

async function mainWindowId(session) {
  return waitFor('the main window', async () => (await findWindows(session, TITLE))[0]);
}

test('main window: title, size, no frame, minimum size', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  const id = await mainWindowId(session);
  const info = await waitFor('a mapped main window', async () => {
    const i = await windowInfo(session, id);
    return i.mapState === 'IsViewable' && i;
  });
  assert.equal(info.width, 980);
  assert.equal(info.height, 640);
  const hints = await session.x('xprop', ['-id', String(id), '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS']);
  assert.match(hints, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/, 'decorations off');
  assert.match(hints, /program specified minimum size: 760 by 480/);
  // The window manager keeps the window at its minimum however small it is asked to be.
  await session.x('xdotool', ['windowsize', String(id), '300', '200']);
  await waitFor('the resize to settle', async () => {
    const i = await windowInfo(session, id);
    return i.width === 760 && i.height === 480;
  });
  assert.equal(await app.eval('main', '__QUORLIN__.window.getCurrentWindow().label'), 'main');
  const icons = await session.x('xprop', ['-len', '1000000', '-id', String(id), '_NET_WM_ICON']);
  assert.deepEqual([...icons.matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => Number(m[1])),
      [16, 32, 48, 64, 128, 256], 'the application icon at every size');
});

test('the float page loads once the main page has loaded, and the ball still shows', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  await app.ready('float');
  // Both pages live in one web process, so their clocks agree: the float page's navigation
  // begins after the main page's load event has ended.
  const mainLoaded = await app.eval('main', 'performance.timing.loadEventEnd');
  const floatBegan = await app.eval('float', 'performance.timeOrigin');
  assert.ok(mainLoaded > 0, 'the main page has finished its load');
  assert.ok(floatBegan >= mainLoaded,
      `the float page began ${Math.round(mainLoaded - floatBegan)} ms before the main page had loaded`);
  const [ball] = await waitFor('the float window', async () => findWindows(session, '岚栖小浮窗'));
  await waitFor('a mapped float window', async () => (await windowInfo(session, ball)).mapState === 'IsViewable');
});

test('a second start hands over to the running instance and brings its hidden window back', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const first = AppProcess.start(session, {name: 'first'});
  await first.ready();
  const id = await mainWindowId(session);
  await first.eval('main', '__QUORLIN__.window.getCurrentWindow().hide()');
  await waitFor('the main window to hide', async () => (await windowInfo(session, id)).mapState === 'IsUnMapped');

  const second = AppProcess.start(session, {name: 'second', control: false});
  const {code} = await waitFor('the second start to end', () => second.child.exitCode !== null && {code: second.child.exitCode});
  assert.equal(code, 0);
  const line = 'try_bring_existing_instance: 发现已运行窗口，拉至前台并退出本次启动';
  assert.ok(second.stderr.includes(line), second.stderr);
  assert.ok(session.debugLog().includes(`[${second.pid}] ${line}\n`));
  await waitFor('the first main window to be visible and focused', async () =>
    (await windowInfo(session, id)).mapState === 'IsViewable' && (await activeWindow(session)) === id);
  assert.equal((await findWindows(session, TITLE)).length, 1, 'the second start made no window');
});

test('launch options: forced no-sandbox, the marker, and forced over marker', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const forcedLine = 'Quorlin: QL_FORCE_NOSANDBOX=1 → --no-sandbox';
  const markerLine = 'Quorlin: 检测到降级标记 → --no-sandbox';
  const runUntilReady = async (env, name) => {
    const app = AppProcess.start(session, {env, name});
    await app.ready();
    await app.stop();
    return app.stderr;
  };
  let err = await runUntilReady({QL_FORCE_NOSANDBOX: '1'}, 'forced');
  assert.ok(err.includes(forcedLine) && !err.includes(markerLine), err);
  err = await runUntilReady({QL_FORCE_NOSANDBOX: 'true'}, 'ignored');
  assert.ok(!err.includes(forcedLine) && !err.includes(markerLine), err);

  // A folder at the marker's path counts as the marker.
  const marker = join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', '.nosandbox');
  mkdirSync(marker, {recursive: true});
  err = await runUntilReady({}, 'marker');
  assert.ok(err.includes(markerLine) && !err.includes(forcedLine), err);
  err = await runUntilReady({QL_FORCE_NOSANDBOX: '1'}, 'both');
  assert.ok(err.includes(forcedLine) && !err.includes(markerLine), err);
});

test('pages: outside origins blocked, navigation locked, window operations checked', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const seen = [];
  const server = createServer((req, res) => { seen.push(req.url); res.end('hello'); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => server.close());
  const outside = `http://127.0.0.1:${server.address().port}`;
  const app = AppProcess.start(session);
  await app.ready();

  const fetched = await app.eval('main', `fetch('${outside}/fetch').then(() => 'allowed', () => 'blocked')`);
  assert.equal(fetched, 'blocked');
  const image = await app.eval('main', `new Promise((resolve) => {
    const ok = new Image(); ok.onload = () => resolve('data image shown'); ok.onerror = () => resolve('data image failed');
    ok.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
  })`);
  assert.equal(image, 'data image shown');

  await app.eval('main', `(location.href = '${outside}/navigate', true)`);
  await app.eval('main', `window.open('${outside}/popup'), true`);
  // Our own page is still there and answers commands.
  assert.equal(await app.eval('main', 'location.origin + location.pathname'), 'quorlin://localhost/index.html');
  const state = await app.eval('main', "__QUORLIN__.core.invoke('get_inplace_state')");
  assert.deepEqual(state, {epoch: 0, pending: null, text: null, detail: null, error: null});
  assert.deepEqual(seen, [], 'no request reached the outside server');

  const refused = await app.eval('main',
      "__QUORLIN__.window.getCurrentWindow().setAlwaysOnTop(true).then(() => 'granted', (e) => String(e))");
  assert.match(refused, /setAlwaysOnTop.*not allowed/);
  const id = (await findWindows(session, TITLE))[0];
  const wmState = await session.x('xprop', ['-id', String(id), '_NET_WM_STATE']);
  assert.doesNotMatch(wmState, /ABOVE/);
  const unknown = await app.eval('main', "__QUORLIN__.core.invoke('Get_inplace_state').catch((e) => String(e))");
  assert.equal(unknown, 'Command Get_inplace_state not found');
  // Malformed messages posted straight to the channel are refused, never a crash.
  const malformed = await app.eval('main', `Promise.all([
    {kind: 5}, {kind: 'invoke', cmd: 7}, {kind: 'window', op: 'emit', args: {event: 5}},
    {kind: 'window', op: 'setPosition', args: {position: {x: 'a', y: 1}}}, {kind: 'speech', op: 'speak', args: 3},
    'not an object', [1, 2],
  ].map((m) => window.webkit.messageHandlers.quorlin.postMessage(m).then((t) => JSON.parse(t).ok)))`);
  assert.deepEqual(malformed, [false, false, false, false, false, false, false]);
  assert.equal(await app.eval('main', '1 + 1'), 2, 'still answering');
  // A granted operation works: minimise really iconifies the window.
  await app.eval('main', '__QUORLIN__.window.getCurrentWindow().minimize()');
  await waitFor('the window to minimise', () => app.eval('main', '__QUORLIN__.window.getCurrentWindow().isMinimized()'));
});

// WebKit's own menu offers Back, Forward, Stop, Reload (which wipes the page's state) and, with
// developer extras (on in test builds), Inspect Element. Test builds show the menu of a release
// build: only editing items.
test('right click: only the editing items of text fields and selections, never navigation', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  const id = await mainWindowId(session);
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  const menu = () => app.eval('main', "__QL_TEST__.contextMenu('main')");
  // GTK's menu is a window of its own, of the popup-menu type.
  const shownMenus = async () => {
    let ids = [];
    try {
      ids = (await session.x('xdotool', ['search', '--onlyvisible', '--name', '^Quorlin$'])).split('\n').filter(Boolean);
    } catch (e) {
      return [];  // xdotool fails when it finds nothing
    }
    const menus = [];
    for (const w of ids) {
      if (/POPUP_MENU/.test(await session.x('xprop', ['-id', w, '_NET_WM_WINDOW_TYPE']))) menus.push(w);
    }
    return menus;
  };
  const rightClick = async (box) => {
    const before = (await menu()).menus;
    const info = await windowInfo(session, id);
    const [x, y] = [info.x + Math.round(box.x + box.width / 2), info.y + Math.round(box.y + box.height / 2)];
    await session.x('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '3']);
    return waitFor('the menu', async () => {
      const now = await menu();
      return now.menus > before && now;
    });
  };
  const boxOf = async (expression) => JSON.parse(await app.eval('main', `JSON.stringify(${expression}.getBoundingClientRect())`));
  // The strip above the swap button: page, no text, no field.
  const swap = await boxOf("document.getElementById('btn-swap')");
  const plain = await rightClick({x: swap.x, y: swap.y - 40, width: swap.width, height: 10});
  assert.ok(plain.offered.includes('reload') && plain.offered.includes('inspect-element'), plain.offered.join());
  assert.deepEqual(plain.kept, [], 'nothing left, no menu');
  assert.deepEqual(await shownMenus(), []);

  await app.eval('main', "(document.getElementById('source-text').value = 'some words', true)");
  const field = await rightClick(await boxOf("document.getElementById('source-text')"));
  assert.deepEqual(field.kept, ['cut', 'copy', 'paste', 'select-all'], field.offered.join());
  await waitFor('the menu on screen', async () => (await shownMenus()).length === 1);
  await session.screenshot('context-menu-text-field');
  await session.x('xdotool', ['key', 'Escape']);
  await waitFor('the menu to close', async () => (await shownMenus()).length === 0);

  await app.eval('main', `(() => {
    const output = document.getElementById('output');
    output.textContent = 'a translation';
    getSelection().selectAllChildren(output);
    return true;
  })()`);
  const selection = await rightClick(await boxOf("document.getElementById('output')"));
  assert.ok(selection.offered.includes('inspect-element'), selection.offered.join());
  assert.deepEqual(selection.kept, ['copy']);
  await waitFor('the menu on screen', async () => (await shownMenus()).length === 1);
  await session.x('xdotool', ['key', 'Escape']);
  await waitFor('the menu to close', async () => (await shownMenus()).length === 0);
  assert.equal(await app.eval('main', "document.getElementById('source-text').value"), 'some words', 'the page kept its state');
});
