// The tray icon and the global hot keys of the real program, against stand-ins for the
// desktop: a StatusNotifier watcher and host, an XEmbed system tray, and a client that holds
// a key (tests/e2e/tools).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readdirSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo, activeWindow} from './lib/session.mjs';

const MAIN = '岚栖 Quorlin';
const QUICK = '速查翻译';
const buildDir = dirname(dirname(appBinary));
const toolDir = process.env.QL_E2E_TOOLS || join(buildDir, 'tests', 'e2e', 'tools');
const iconDir = join(buildDir, 'generated', 'icons');

// A helper program of the session whose stdout is read line by line.
class Tool {
  static start(session, name, args = []) {
    const tool = new Tool();
    tool.lines = [];
    tool.child = spawn(join(toolDir, name), args, {env: session.env, stdio: ['pipe', 'pipe', 'inherit']});
    let partial = '';
    tool.child.stdout.on('data', (chunk) => {
      const parts = (partial + chunk.toString()).split('\n');
      partial = parts.pop();
      tool.lines.push(...parts);
    });
    tool.exited = new Promise((r) => tool.child.on('exit', (code) => r(code)));
    session.children.push(tool.child);  // ended with the session
    return tool;
  }

  // The first line from `from` on that passes `match`, waited for.
  async line(what, match, from = 0) {
    return waitFor(what, () => this.lines.slice(from).find(match));
  }

  // JSON lines (the StatusNotifier host speaks JSON).
  async event(what, match, from = 0) {
    const found = await this.line(what, (l) => l.startsWith('{') && match(JSON.parse(l)), from);
    return JSON.parse(found);
  }

  send(line) { this.child.stdin.write(line + '\n'); }

  async stop() {
    this.child.stdin.end();
    this.child.kill('SIGTERM');
    await this.exited;
  }
}

async function mapState(session, title) {
  const ids = await findWindows(session, title);
  return ids.length ? (await windowInfo(session, ids[0])).mapState : 'absent';
}

async function waitForMapState(session, title, state) {
  await waitFor(`${title} to be ${state}`, async () => (await mapState(session, title)) === state);
}

// The program up, its main window shown and focused by the start-up show thread.
async function startApp(session, options) {
  const app = AppProcess.start(session, options);
  try {
    await app.ready();
  } catch (e) {
    const {exitCode, signalCode} = app.child;
    throw new Error(`${e.message} (exit ${exitCode}, signal ${signalCode}); stderr: ${app.stderr}`);
  }
  await waitForMapState(session, MAIN, 'IsViewable');
  await waitFor('show_main at start-up', () => session.debugLog().includes('show_main: main 窗口已显示并聚焦'));
  return app;
}

async function hideMain(session, app) {
  await app.eval('main', '__QUORLIN__.window.getCurrentWindow().hide()');
  await waitForMapState(session, MAIN, 'IsUnMapped');
}

async function altQ(session, expected) {
  await session.x('xdotool', ['key', 'alt+q']);
  await waitForMapState(session, QUICK, expected);
}

// Keys reach a page only a moment after its window has the focus (WebKit may drop the first
// key press after a show): Shift, which changes no text, is pressed until the page saw one.
async function typeInto(session, app, label, id, text) {
  await waitFor(`${label} to have the focus`, async () => (await activeWindow(session)) === id);
  await app.eval(label, "(window.__keys = 0, window.__counting ||= (addEventListener('keydown', () => { __keys += 1; }, true), true))");
  await waitFor(`${label} to take keys`, async () => {
    await session.x('xdotool', ['key', 'shift']);
    return app.eval(label, '__keys > 0');
  });
  await session.x('xdotool', ['type', '--delay', '15', text]);
}

// A session with the program up and its quick window shown by Alt+Q, its page started.
async function startWithQuickShown(t) {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  await altQ(session, 'IsViewable');
  await app.ready('quick');
  await waitFor('the quick page', () => app.eval('quick', 'window.__qlAppReady === true'));
  return {session, app};
}

test('Alt+Q toggles the quick window, also with Num Lock and Caps Lock on', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  await startApp(session);
  // Each press acts once: a focus change of the key's own grab hiding the window again would
  // leave the next press showing it instead of hiding it.
  await altQ(session, 'IsViewable');
  await altQ(session, 'IsUnMapped');
  await altQ(session, 'IsViewable');

  await session.x('xdotool', ['key', 'Num_Lock']);
  assert.match(await session.x(join(toolDir, 'ql-grab-key'), ['--locks']), /num-lock on caps-lock off/);
  await altQ(session, 'IsUnMapped');
  await altQ(session, 'IsViewable');

  await session.x('xdotool', ['key', 'Caps_Lock']);
  assert.match(await session.x(join(toolDir, 'ql-grab-key'), ['--locks']), /num-lock on caps-lock on/);
  await altQ(session, 'IsUnMapped');
  await altQ(session, 'IsViewable');
  assert.equal((await findWindows(session, QUICK)).length, 1, 'one quick window');
});

// The main page asks for the quick window to go whenever main gains the focus or is shown,
// and the request reaches native code a while later (hundreds of ms on a busy machine). One
// sent before the quick window was last shown must leave it: it used to undo the next Alt+Q.
test('a hide request of the main page older than the last show of the quick window leaves it shown', async (t) => {
  const {session, app} = await startWithQuickShown(t);
  const hideFrom = (label) => app.eval(label, "__QUORLIN__.core.invoke('hide_quick')");
  const quickShown = () => app.eval('quick', '__QUORLIN__.window.getCurrentWindow().isVisible()');

  // main has been neither focused nor shown since: the request is older than the show.
  assert.equal(await hideFrom('main'), null);
  assert.equal(await quickShown(), true);
  assert.equal(await mapState(session, QUICK), 'IsViewable');

  // main shown after the quick window: its page's request counts.
  await hideMain(session, app);
  assert.equal(await quickShown(), true);
  await app.eval('main', '__QUORLIN__.window.getCurrentWindow().show()');
  await waitForMapState(session, MAIN, 'IsViewable');
  assert.equal(await hideFrom('main'), null);
  assert.equal(await quickShown(), false);

  // The quick page's own request (its Escape key) always counts.
  await altQ(session, 'IsViewable');
  assert.equal(await hideFrom('quick'), null);
  assert.equal(await quickShown(), false);
});

test('the quick window opens centred on the monitor under the pointer, then where it was left', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  const quickInfo = async () => windowInfo(session, (await findWindows(session, QUICK))[0]);
  const pointer = [1210, 730];
  await session.x('xdotool', ['mousemove', '--sync', ...pointer.map(String)]);
  await altQ(session, 'IsViewable');
  const monitors = await app.eval('main', '__QUORLIN__.window.getCurrentWindow().availableMonitors()');
  const monitor = monitors.find(({position: p, size: s}) =>
    pointer[0] >= p.x && pointer[0] < p.x + s.width && pointer[1] >= p.y && pointer[1] < p.y + s.height);
  let info = await quickInfo();
  await app.ready('quick');
  await waitFor('the quick page', () => app.eval('quick', 'window.__qlAppReady === true'));
  await session.screenshot('quick-first-open');
  assert.deepEqual([info.x, info.y, info.width, info.height], [
    monitor.position.x + Math.floor((monitor.size.width - 500) / 2),
    monitor.position.y + Math.floor((monitor.size.height - 380) / 2), 500, 380]);

  // Moved by the user, hidden, shown again with the pointer elsewhere: where it was left.
  const id = (await findWindows(session, QUICK))[0];
  await session.x('xdotool', ['windowmove', '--sync', String(id), '130', '170']);
  await waitFor('the move', async () => {
    const i = await quickInfo();
    return i.x === 130 && i.y === 170;
  });
  await altQ(session, 'IsUnMapped');
  await session.x('xdotool', ['mousemove', '--sync', '40', '900']);
  await altQ(session, 'IsViewable');
  info = await quickInfo();
  assert.deepEqual([info.x, info.y, info.width, info.height], [130, 170, 500, 380]);
});

test('the reopened quick window has its text selected, so typing replaces it; its smallest size', async (t) => {
  const {session, app} = await startWithQuickShown(t);
  const id = (await findWindows(session, QUICK))[0];
  const source = () => app.eval('quick', `(() => {
    const s = document.getElementById('source-text');
    return {value: s.value, selected: [s.selectionStart, s.selectionEnd], focused: document.activeElement === s};
  })()`);
  const typeIntoQuick = async (text) => {
    await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
    await typeInto(session, app, 'quick', id, text);
  };
  await typeIntoQuick('first words');
  await waitFor('the typed text', async () => (await source()).value === 'first words');

  await altQ(session, 'IsUnMapped');
  await altQ(session, 'IsViewable');
  await waitFor('the text selected', async () => {
    const s = await source();
    return s.focused && s.value === 'first words' && s.selected[0] === 0 && s.selected[1] === 11;
  });
  await typeIntoQuick('next');
  await waitFor('the new text in place of the old', async () => (await source()).value === 'next');

  // At its smallest, both text areas keep room for a couple of lines.
  await session.x('xdotool', ['windowsize', String(id), '300', '200']);
  await waitFor('the smallest quick window', () => app.eval('quick', 'innerWidth === 360 && innerHeight === 240'));
  const heights = await app.eval('quick', "['source-text', 'output'].map((i) => document.getElementById(i).clientHeight)");
  await session.screenshot('quick-360x240');
  assert.ok(heights.every((h) => h >= 40), `text areas ${heights}`);
});

test('a hot key held by another program: the failure line, the other keys work, nothing of it stays held', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  // Held only with Num Lock on, so the program gets some of its four grabs of the key first.
  const holder = Tool.start(session, 'ql-grab-key', ['--num-lock-only', 'd']);
  await holder.line('the competing grab', (l) => l === 'grabbed');

  const app = await startApp(session);
  const line = '快捷键 alt+d 注册失败（可能被其他程序占用）: BadAccess (attempt to access private resource denied)\n';
  await waitFor('the failure line', () => app.stderr.includes(line));
  assert.equal(app.stderr.split('注册失败').length - 1, 1, app.stderr);
  await altQ(session, 'IsViewable');
  await altQ(session, 'IsUnMapped');

  // The program gave back the grabs it did get: another client may now hold all of them.
  await holder.stop();
  const second = Tool.start(session, 'ql-grab-key', ['d']);
  assert.equal(await second.line('a full grab', (l) => l === 'grabbed' || l === 'refused'), 'grabbed');
  assert.equal(app.child.exitCode, null);
});

test('StatusNotifier tray: the item registers with a watcher that starts later or restarts; its clicks', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  const pngs = readdirSync(iconDir).filter((f) => f.endsWith('.png')).map((f) => join(iconDir, f));
  assert.equal(pngs.length, 6);

  let host = Tool.start(session, 'ql-sni-host', pngs);
  const item = await host.event('the item to register', (e) => e.event === 'registered');
  assert.match(item.service, new RegExp(`^org\\.kde\\.StatusNotifierItem-${app.pid}-1$`));
  assert.equal(item.path, '/StatusNotifierItem');
  const props = item.props;
  assert.equal(props.Category, 'ApplicationStatus');
  assert.equal(props.Id, 'tray');
  assert.equal(props.Title, MAIN);
  assert.equal(props.Status, 'Active');
  assert.equal(props.ItemIsMenu, false);
  assert.equal(props.Menu, '/NO_DBUSMENU');
  assert.deepEqual(props.ToolTip, {title: MAIN, text: ''});
  assert.deepEqual(props.IconPixmap.pixmaps.map((p) => [p.w, p.h, p.bytes]),
      [16, 32, 48, 64, 128, 256].map((s) => [s, s, s * s * 4]));
  assert.equal(props.IconPixmap.matchingPngs, 6, 'every pixmap is its PNG in ARGB, byte for byte');

  // Left click (Activate) brings the hidden main window back.
  await hideMain(session, app);
  let mark = host.lines.length;
  host.send('activate 40 50');
  assert.equal((await host.event('the Activate reply', (e) => e.event === 'reply', mark)).ok, true);
  await waitForMapState(session, MAIN, 'IsViewable');

  // Right click (ContextMenu) and middle click (SecondaryActivate) are answered; the
  // program lives on.
  for (const [command, method] of [['context 40 50', 'ContextMenu'], ['secondary 40 50', 'SecondaryActivate']]) {
    mark = host.lines.length;
    host.send(command);
    const reply = await host.event(`the ${method} reply`, (e) => e.event === 'reply', mark);
    assert.deepEqual([reply.method, reply.ok], [method, true]);
  }
  assert.equal(await app.eval('main', '1 + 1'), 2);

  // A new watcher (the panel restarted) gets the item again, and its clicks work.
  await host.stop();
  host = Tool.start(session, 'ql-sni-host');
  await host.event('the item to register again', (e) => e.event === 'registered');
  await hideMain(session, app);
  mark = host.lines.length;
  host.send('activate 0 0');
  assert.equal((await host.event('the Activate reply', (e) => e.event === 'reply', mark)).ok, true);
  await waitForMapState(session, MAIN, 'IsViewable');
  assert.equal(app.child.exitCode, null);
});

test('XEmbed tray where no StatusNotifier watcher runs: clicks on the icon; it leaves when a watcher comes', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const tray = Tool.start(session, 'ql-xembed-tray');
  await tray.line('the tray', (l) => l.startsWith('ready '));
  const app = await startApp(session);
  const icon = Number((await tray.line('the icon to dock', (l) => l.startsWith('docked '))).split(' ')[1]);
  await tray.line('the icon to show', (l) => l === `mapped ${icon}`);
  // The icon's own X window must not pass for the main window (a second start looks for it).
  assert.equal((await findWindows(session, MAIN)).length, 1);

  const centre = async () => {
    const i = await windowInfo(session, icon);
    return [String(i.x + Math.floor(i.width / 2)), String(i.y + Math.floor(i.height / 2))];
  };
  await hideMain(session, app);
  await session.x('xdotool', ['mousemove', ...(await centre()), 'click', '1']);
  await waitForMapState(session, MAIN, 'IsViewable');
  await session.x('xdotool', ['mousemove', ...(await centre()), 'click', '3']);
  assert.equal(await app.eval('main', '1 + 1'), 2);

  // A StatusNotifier watcher takes over: the XEmbed icon goes, so there are never two.
  const mark = tray.lines.length;
  const host = Tool.start(session, 'ql-sni-host');
  await host.event('the item to register', (e) => e.event === 'registered');
  await tray.line('the XEmbed icon to go', (l) => /^(unmapped|undocked) /.test(l), mark);
  assert.equal(app.child.exitCode, null);
});

test('main shown again by the tray or a second start: where it was left, typing goes to the source text', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  const [id] = await findWindows(session, MAIN);
  const host = Tool.start(session, 'ql-sni-host');
  await host.event('the item to register', (e) => e.event === 'registered');
  const source = () => app.eval('main', `(() => {
    const s = document.getElementById('source-text');
    return {value: s.value, focused: document.activeElement === s,
      closeHovered: document.getElementById('btn-close').matches(':hover')};
  })()`);
  // Closed with the real pointer on its × (the page hides its window), the pointer then
  // taken away, and the window brought back by `comeBack`.
  const leaveAndComeBack = async (place, comeBack) => {
    await session.x('xdotool', ['windowmove', '--sync', String(id), ...place.map(String)]);
    await waitFor('the move', async () => {
      const i = await windowInfo(session, id);
      return i.x === place[0] && i.y === place[1];
    });
    const close = await app.eval('main', `(() => {
      const r = document.getElementById('btn-close').getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })()`);
    await session.x('xdotool', ['mousemove', '--sync', String(place[0] + close[0]), String(place[1] + close[1])]);
    await waitFor('the × hovered', async () => (await source()).closeHovered);
    await session.x('xdotool', ['click', '1']);
    await waitForMapState(session, MAIN, 'IsUnMapped');
    await session.x('xdotool', ['mousemove', '--sync', '1590', '990']);
    await comeBack();
    await waitForMapState(session, MAIN, 'IsViewable');
    const info = await windowInfo(session, id);
    assert.deepEqual([info.x, info.y], place, 'where the user left it');
    await waitFor('the focus in the source text', async () => (await source()).focused);
    assert.equal((await source()).closeHovered, false, 'the × is no longer drawn hovered');
  };

  await leaveAndComeBack([470, 205], async () => host.send('activate 40 50'));
  await session.screenshot('main-shown-again-by-tray');
  await typeInto(session, app, 'main', id, 'typed after the tray');
  await waitFor('the typed text', async () => (await source()).value === 'typed after the tray');

  await leaveAndComeBack([630, 235], async () => {
    const second = AppProcess.start(session, {name: 'second', control: false});
    await waitFor('the second start to hand over', () => second.child.exitCode !== null);
    assert.equal(second.child.exitCode, 0);
  });
  await session.screenshot('main-shown-again-by-second-start');
  await typeInto(session, app, 'main', id, ' and after a second start');
  await waitFor('the typed text', async () => (await source()).value === 'typed after the tray and after a second start');
});

test('a quick window minimised by its own button comes back with one Alt+Q', async (t) => {
  const {session, app} = await startWithQuickShown(t);
  const [id] = await findWindows(session, QUICK);
  const iconic = async () => /_NET_WM_STATE_HIDDEN/.test(await session.x('xprop', ['-id', String(id), '_NET_WM_STATE']));
  await app.eval('quick', "document.getElementById('btn-min').click(), true");
  await waitFor('the quick window minimised', async () => (await mapState(session, QUICK)) !== 'IsViewable' || iconic());
  await session.screenshot('quick-minimised');
  await altQ(session, 'IsViewable');
  assert.equal(await iconic(), false);
  await waitFor('the quick window to have the focus', async () => (await activeWindow(session)) === id);
  await session.screenshot('quick-back-after-minimise');
  await typeInto(session, app, 'quick', id, 'back');
  await waitFor('the typed text', async () =>
    (await app.eval('quick', "document.getElementById('source-text').value")).endsWith('back'));
  await altQ(session, 'IsUnMapped');
});
