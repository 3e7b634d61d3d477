// Screenshot translation under Xvfb: the real program over a coloured desktop with known
// text on its main window, Alt+D, and drags on the overlay made with xdotool.
import {Session, AppProcess, waitFor, findWindows, windowInfo, screenPixel} from './session.mjs';
import {startMockEngine} from './mock_engine.mjs';

export const OVERLAY = '截图翻译';
export const INPLACE = '原位翻译';
// Xvfb's bare root is black, which the black mask leaves black: a coloured desktop shows
// whether the frozen picture and its mask cover the whole overlay.
export const ROOT_RGB = [0x30, 0x70, 0xc0];
const BOARD_MARK = '#ff00ff';

export async function shownWindow(session, title) {
  for (const id of await findWindows(session, title)) {
    if ((await windowInfo(session, id)).mapState === 'IsViewable') return id;
  }
  return 0;
}

// The program with the loopback engine (`translate` shapes its answers, `replyMs` holds
// them back) and `settings` stored; the main page shows large dark text on white, its window
// at `at` (the top left of the screen unless given). `screen` and `env` go to the session and
// the program. Returns once the screen shows the board: Alt+D captures what the screen shows,
// and the first frames after the main page's load may still be on their way (the other
// windows' pages load then, in the same web process).
export async function startShotApp(t, {translate, replyMs, settings = {}, at = [0, 0], screen, env = {}} = {}) {
  const session = await Session.start(screen ? {screen} : {});
  t.after(() => session.stop());
  const hex = ROOT_RGB.map((v) => v.toString(16).padStart(2, '0')).join('');
  await session.x('xsetroot', ['-solid', '#' + hex]);
  const engine = await startMockEngine((close) => t.after(close), {translate, replyMs});
  const app = AppProcess.start(session, {env: {...engine.env, ...env}});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  await app.eval('main', `(() => {
    localStorage.setItem('ql_settings', ${JSON.stringify(JSON.stringify(settings))});
    const board = document.createElement('div');
    board.id = 'shot-board';
    board.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99999;' +
      'background:#fff;color:#111;font:48px/1.6 "Noto Sans CJK SC",sans-serif;padding:40px';
    board.innerHTML = '<div>Hello World</div><div>你好世界</div>';
    // A corner no test selects, in a colour nothing else on the page has: painted in the
    // board's frame, it tells the test the board is on the screen.
    const mark = document.createElement('div');
    mark.style.cssText = 'position:absolute;left:0;top:0;width:6px;height:6px;background:${BOARD_MARK}';
    board.appendChild(mark);
    document.body.appendChild(board);
    return true;
  })()`);
  await session.x('xdotool', ['search', '--name', '^岚栖 Quorlin$', 'windowmove', '--sync', String(at[0]), String(at[1])]);
  await waitFor('the text board on the screen', () => screenPixel(session, at[0] + 2, at[1] + 2) === BOARD_MARK);
  return {session, app, engine};
}

// Alt+D with the pointer at `pointer` (over the main window unless given); returns once the
// overlay (covering `area` [x, y, width, height] when given) has decoded and painted its
// frozen picture (until then it shows what an unpainted window shows).
export async function openOverlay(session, app, {pointer = [700, 500], area} = {}) {
  await session.x('xdotool', ['mousemove', '--sync', String(pointer[0]), String(pointer[1])]);
  await session.x('xdotool', ['key', 'alt+d']);
  const id = await waitFor('the overlay', async () => {
    const shown = await shownWindow(session, OVERLAY);
    if (!shown || !area) return shown;
    const info = await windowInfo(session, shown);
    return [info.x, info.y, info.width, info.height].join() === area.join() && shown;
  });
  await app.ready('overlay');
  await waitFor('the frozen picture under the mask', () =>
    app.eval('overlay', "document.body.style.backgroundImage.startsWith('url(')"));
  await app.eval('overlay', `(async () => {
    const picture = new Image();
    picture.src = getComputedStyle(document.body).backgroundImage.slice(5, -2);
    await picture.decode();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;
  })()`);
  return id;
}

// A drag from one corner to the other; with `screenshot`, the overlay is kept under that
// name while the box is drawn.
export async function drag(session, app, from, to, {screenshot} = {}) {
  await session.x('xdotool', ['mousemove', '--sync', String(from[0]), String(from[1]), 'mousedown', '1']);
  const mid = [Math.round((from[0] + to[0]) / 2), Math.round((from[1] + to[1]) / 2)];
  await session.x('xdotool', ['mousemove', '--sync', String(mid[0]), String(mid[1])]);
  await session.x('xdotool', ['mousemove', '--sync', String(to[0]), String(to[1])]);
  const label = `${Math.abs(to[0] - from[0])} × ${Math.abs(to[1] - from[1])}`;
  await waitFor('the box to follow the pointer', () =>
    app.eval('overlay', `document.getElementById('size').textContent === ${JSON.stringify(label)}`));
  if (screenshot) {
    // Two frames after the change, the page has painted it.
    await app.eval('overlay', 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    await session.screenshot(screenshot);
  }
  await session.x('xdotool', ['mouseup', '1']);
}
