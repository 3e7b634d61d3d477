// The quick menu of the real program under Xvfb: it opens at the pointer and turns at the
// right and bottom edges, the tray's right click opens it, it hides when another window takes
// the focus, and "quit" ends the program with exit code 0 keeping what was just stored.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo, activeWindow, screenPixel as pixel} from './lib/session.mjs';

const MAIN = '岚栖 Quorlin';
const MENU = 'Quorlin 快捷菜单';
const toolDir = process.env.QL_E2E_TOOLS || join(dirname(dirname(appBinary)), 'tests', 'e2e', 'tools');

async function menuWindow(session) {
  const ids = await findWindows(session, MENU);
  return ids.length ? {id: ids[0], ...(await windowInfo(session, ids[0]))} : null;
}

async function startApp(session, name = 'app') {
  const app = AppProcess.start(session, {name});
  try {
    await app.ready();
  } catch (e) {
    throw new Error(`${e.message} (exit ${app.child.exitCode}); stderr: ${app.stderr}`);
  }
  return app;
}

// Opens the menu as the ball's right click does, with the pointer at x, y; resolves with the
// menu's window once it is mapped and its page has heard "menu-opened".
async function openMenuAt(session, app, x, y) {
  await session.x('xdotool', ['mousemove', String(x), String(y)]);
  await app.ready('float_menu');
  await app.eval('float_menu', `(window.__opened = 0, window.__listening ||= __QUORLIN__.event.listen('menu-opened',
      () => window.__opened++)).then(() => true)`);
  assert.equal(await app.eval('main', "__QUORLIN__.core.invoke('show_float_menu')"), null);
  await waitFor('menu-opened in the menu page', () => app.eval('float_menu', 'window.__opened === 1'));
  return waitFor('the menu to map', async () => {
    const menu = await menuWindow(session);
    return menu && menu.mapState === 'IsViewable' && menu;
  });
}

test('the menu opens at the pointer and turns left and up at the right and bottom edges', async (t) => {
  // No window manager: the geometry is exactly what the program asked for. A compositor
  // shows the transparent corners as they are.
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  session.children.push(spawn('xcompmgr', [], {env: session.env, stdio: 'ignore'}));
  const app = await startApp(session);

  const middle = await openMenuAt(session, app, 500, 400);
  assert.deepEqual([middle.x, middle.y, middle.width, middle.height], [490, 390, 252, 280]);
  await session.screenshot('menu-open-at-pointer');

  await app.eval('float_menu', "__QUORLIN__.core.invoke('float_menu_action', {action: 'close'})");
  await waitFor('the menu to hide', async () => (await menuWindow(session)).mapState === 'IsUnMapped');

  // The session's screen is 1600 x 1000.
  const corner = await openMenuAt(session, app, 1590, 990);
  assert.deepEqual([corner.x, corner.y], [1590 + 10 - 252, 990 + 10 - 280]);
  await session.screenshot('menu-bottom-right-edge');
  const right = await (async () => {
    await app.eval('float_menu', "__QUORLIN__.core.invoke('float_menu_action', {action: 'close'})");
    return openMenuAt(session, app, 1500, 100);
  })();
  assert.deepEqual([right.x, right.y], [1500 + 10 - 252, 90]);
  await session.screenshot('menu-right-edge');
});

test("the tray's right click opens the menu focused; another window's focus hides it", async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  await waitFor('show_main at start-up', () => session.debugLog().includes('show_main: main 窗口已显示并聚焦'));
  const host = spawn(join(toolDir, 'ql-sni-host'), [], {env: session.env, stdio: ['pipe', 'pipe', 'inherit']});
  session.children.push(host);
  let out = '';
  host.stdout.on('data', (c) => { out += c.toString(); });
  await waitFor('the tray item to register', () => out.includes('"registered"'));

  await session.x('xdotool', ['mousemove', '700', '300']);
  host.stdin.write('context 700 300\n');
  const menu = await waitFor('the menu to map', async () => {
    const m = await menuWindow(session);
    return m && m.mapState === 'IsViewable' && m;
  });
  assert.deepEqual([menu.x, menu.y], [690, 290]);
  await waitFor('the menu to take the focus', async () => (await activeWindow(session)) === menu.id);

  // Past the grace time of the opening, the main window taking the focus hides the menu.
  const openedAt = Date.now();
  await waitFor('the grace time to pass', () => Date.now() - openedAt > 400);
  const [mainId] = await findWindows(session, MAIN);
  await session.x('xdotool', ['windowactivate', String(mainId)]);
  await waitFor('the menu to hide', async () => (await menuWindow(session)).mapState === 'IsUnMapped');
  assert.equal(app.child.exitCode, null);
});

test('"quit" ends the program with code 0; what was stored just before is there at the next start', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  let app = await startApp(session, 'first');
  await app.ready('float_menu');
  const value = 'kept-' + Date.now();
  // The write and the quit in one go, from the menu's own page, as a click on "quit" does.
  // (A moment later, so this call is answered before the program ends.)
  await app.eval('float_menu', `(setTimeout(() => {
    localStorage.setItem('ql_probe', '${value}');
    localStorage.setItem('ql_pet_skin', 'panda');
    document.querySelector('[data-action="quit"]').click();
  }, 50), true)`);
  const {code, signal} = await waitFor('the program to end', async () => {
    const ended = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r(null), 200))]);
    return ended;
  }, 20000);
  assert.deepEqual([code, signal], [0, null], app.stderr);

  app = await startApp(session, 'second');
  assert.equal(await app.eval('main', "localStorage.getItem('ql_probe')"), value);
  // The menu's header shows the stored skin, and the pet's animated poses decode here.
  await openMenuAt(session, app, 400, 300);
  await waitFor('the avatar', () => app.eval('float_menu',
      "document.getElementById('menu-avatar').getAttribute('src') === 'pet/avatars/panda.png' && document.getElementById('menu-avatar').naturalWidth === 128"));
  assert.equal(await app.eval('float_menu', `new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth + 'x' + image.naturalHeight);
    image.onerror = () => resolve('failed');
    image.src = 'pet/animations/panda_love.webp';
  })`), '288x288');
});

// Where nothing composites, anything see-through in the window shows black; a compositor
// shows it through. Either way the desktop shows around the card, and the card is the same.
for (const compositor of [false, true]) {
  test(`the menu's card has the desktop around it, no frame or band (${compositor ? 'with' : 'without'} a compositor)`, async (t) => {
    const session = await Session.start();
    t.after(() => session.stop());
    await session.x('xsetroot', ['-solid', '#3c78a0']);
    if (compositor) session.children.push(spawn('xcompmgr', [], {env: session.env, stdio: 'ignore'}));
    const app = await startApp(session);
    await app.eval('main', '__QUORLIN__.window.getCurrentWindow().hide()');
    const menu = await openMenuAt(session, app, 700, 400);
    const desktop = pixel(session, 5, 995);
    const at = (dx, dy) => pixel(session, menu.x + dx, menu.y + dy);
    // The 10 px margin around the card: its corners, the middle of each edge, and right
    // below the card's bottom edge and beside its right edge.
    const margin = [[3, 3], [248, 276], [126, 4], [126, 276], [4, 140], [248, 140], [126, 272], [244, 262]];
    // Until the card's entrance (0.16 s) is over and its frame is on the screen, which on a
    // loaded machine takes longer; a frame or band that stays fails below all the same.
    await waitFor('the card and the desktop around it', () =>
      at(150, 150) === '#ffffff' && margin.every(([dx, dy]) => at(dx, dy) === desktop), 10000, 100).catch(() => {});
    await session.screenshot(`menu-card-${compositor ? 'composited' : 'bare-x'}`);
    for (const [dx, dy] of margin) assert.equal(at(dx, dy), desktop, `margin pixel ${dx},${dy}`);
    assert.equal(at(150, 150), '#ffffff', 'the card');
  });
}
