// The floating ball of the real program on a 1920 x 1080 Xvfb screen: its first place and
// its dock at the right edge, Alt+F, the watchdog after close_float, a PNG dropped on it from
// an XDND source, an image pasted into its panel, and clipboard auto-translate, all against a
// loopback stand-in for the free engine. With QL_SCREENSHOT_DIR set it leaves screenshots of
// the ball, the docked ball and the panel, with and without a compositor.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo, screenPixel as pixel} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {landedDoubleCopy, shell, copyLine} from './lib/clipboard.mjs';

const FLOAT = '岚栖小浮窗';
const ROOT_COLOUR = '#3c78a0';
const buildDir = dirname(dirname(appBinary));
const toolDir = process.env.QL_E2E_TOOLS || join(buildDir, 'tests', 'e2e', 'tools');

async function startFloat(t, {compositor = false} = {}) {
  const session = await Session.start({screen: '1920x1080x24'});
  t.after(() => session.stop());
  await session.x('xsetroot', ['-solid', ROOT_COLOUR]);
  if (compositor) {
    const xcompmgr = spawn('xcompmgr', [], {env: session.env, stdio: 'ignore'});
    session.children.push(xcompmgr);
    await waitFor('the compositor', async () => /window id/.test(
        await session.x('xprop', ['-root', '_NET_WM_CM_S0']).catch(() => '')) ||
        (await session.x('xdpyinfo', ['-ext', 'Composite'])).includes('Composite'), 5000);
  }
  const {env} = await startMockEngine((close) => t.after(close));
  const app = AppProcess.start(session, {env});
  await app.ready('float', 40000);
  await waitFor('the float page', () => app.eval('float', 'window.__qlAppReady === true'));
  return {session, app};
}

async function floatGeometry(session) {
  for (const id of await findWindows(session, FLOAT)) {
    const info = await windowInfo(session, id);
    if (info.mapState === 'IsViewable') return {id, ...info};
  }
  return null;
}

const rendered = (app) => app.eval('float', "document.getElementById('output').textContent");

// Drags the files from a drag source at `from` to the point `to` with the real pointer (XDND).
async function dragFiles(session, files, from, to) {
  const source = spawn(join(toolDir, 'ql-drag-source'), [...files, ...from.map(String)],
      {env: session.env, stdio: ['ignore', 'pipe', 'inherit']});
  session.children.push(source);
  let sourceOut = '';
  source.stdout.on('data', (c) => { sourceOut += c.toString(); });
  await waitFor('the drag source', () => sourceOut.includes('ready'));
  const drag = ['mousemove', String(from[0] + 60), String(from[1] + 60), 'sleep', '0.3', 'mousedown', '1'];
  const steps = [[from[0] + 100, from[1] + 100], [700, 500], [1300, 700], [to[0] - 40, to[1] - 8], to];
  for (const [x, y] of steps) drag.push('mousemove', String(x), String(y), 'sleep', '0.3');
  drag.push('mouseup', '1');
  await session.x('xdotool', drag);
}

// A PNG of a rendered line of text, written by ImageMagick.
function textPng(session, path, text) {
  execFileSync('convert', ['-size', '560x120', 'xc:white', '-fill', 'black', '-pointsize', '60',
    '-annotate', '+20+88', text, path], {env: session.env});
}

test('the ball starts at the corner, docks right, toggles with Alt+F and the watchdog undoes close_float', async (t) => {
  const {session, app} = await startFloat(t);
  assert.match(session.debugLog(), /float: 初始位置 x=1760, y=810/);
  const first = await waitFor('the ball mapped', () => floatGeometry(session));
  assert.equal(first.width, 96);
  assert.equal(first.height, 96);
  await session.screenshot('float-ball-bare-x');
  // Nothing composites here: the window is cut to the ball, so its corner shows the desktop.
  assert.equal(pixel(session, first.x + 1, first.y + 1), ROOT_COLOUR);
  const docked = await waitFor('the dock at the right edge', async () => {
    const g = await floatGeometry(session);
    return g && g.x === 1841 && g.y === 810 ? g : null;
  });
  assert.equal(await app.eval('float', 'document.body.classList.contains("dock-right")'), true);
  await session.screenshot('float-docked-bare-x');

  await session.x('xdotool', ['key', 'alt+f']);
  await waitFor('Alt+F to hide the ball', async () => (await floatGeometry(session)) === null);
  await session.x('xdotool', ['key', 'alt+f']);
  const back = await waitFor('Alt+F to show it again', () => floatGeometry(session));
  assert.deepEqual([back.x, back.y], [docked.x, docked.y]);

  await app.eval('float', 'quorlin.openFloat()');
  await app.eval('float', 'quorlin.closeFloat()');
  await waitFor('the watchdog to show it again', () =>
    session.debugLog().includes('float: 看门狗恢复窗口可见性'), 8000);
  assert.ok(await floatGeometry(session));
  // The watchdog gives the view the focus only: main keeps the activation it had.
  assert.doesNotMatch(session.stderr || '', /CRITICAL/);
});

test('a PNG dropped on the ball from an XDND source and an image pasted into the panel are read and translated', async (t) => {
  const {session, app} = await startFloat(t);
  await waitFor('the dock', async () => (await floatGeometry(session))?.x === 1841);
  const png = join(session.dir, 'words.png');
  textPng(session, png, 'Hello Quorlin');
  const ball = await floatGeometry(session);
  await dragFiles(session, [png], [200, 200], [ball.x + 40, ball.y + 48]);
  await waitFor('the dropped image translated in the panel', async () => /^\[zh-CN\] .*hello/i.test(await rendered(app)), 40000);
  assert.equal(await app.eval('float', "document.getElementById('img-name').textContent"), 'words.png');
  const panel = await floatGeometry(session);
  assert.deepEqual([panel.width, panel.height], [340, 400]);
  assert.ok(panel.x + panel.width <= 1920 && panel.y + panel.height <= 1080, 'the panel stays on its monitor');
  await session.screenshot('float-panel-drop-bare-x');

  // A second image, pasted: the panel's input has the focus, the clipboard holds image/png.
  const pasted = join(session.dir, 'pasted.png');
  textPng(session, pasted, 'Paste works');
  const xclip = spawn('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', pasted], {env: session.env, stdio: 'ignore'});
  session.children.push(xclip);
  await app.eval('float', "(async () => { await __QUORLIN__.window.getCurrentWindow().setFocus(); document.getElementById('input').focus(); return true; })()");
  await waitFor('the panel focused', async () => (await app.eval('float', 'document.hasFocus()')) === true, 5000);
  await session.x('xdotool', ['key', 'ctrl+v']);
  await waitFor('the pasted image translated', async () => /^\[zh-CN\] .*paste/i.test(await rendered(app)), 40000);
  assert.equal(await app.eval('float', "document.getElementById('img-name').textContent"), '剪贴板图片');

  // Several files at once, a text file ahead of the image: the image is the one read.
  const notes = join(session.dir, 'notes.txt');
  writeFileSync(notes, 'not a picture\n');
  const more = join(session.dir, 'more.png');
  textPng(session, more, 'Second picture');
  await dragFiles(session, [notes, more], [200, 500], [panel.x + 170, panel.y + 300]);
  await waitFor('the image among the files translated', async () => /^\[zh-CN\] .*second/i.test(await rendered(app)), 40000);
  assert.equal(await app.eval('float', "document.getElementById('img-name').textContent"), 'more.png');
});

test('a file that is no image is refused with its reason, and auto-translate takes copied text', async (t) => {
  const {session, app} = await startFloat(t);
  // Not an image: the native side says so; nothing is recognised.
  await app.eval('float', "(window.__QUORLIN_DISPATCH__(JSON.stringify({event: 'intake-file-drop', payload: {error: '不是图片文件', name: 'a.txt'}, target: 'float'})), true)");
  await waitFor('the refusal', async () => (await app.eval('float', "document.getElementById('meta').textContent")) === '图片识别失败：不是图片文件');
  await app.eval('float', "document.getElementById('btn-auto').click()");
  // The switch turns once the storage file holds it.
  await waitFor('the switch on', async () =>
    (await app.eval('float', "document.getElementById('btn-auto').title")) === '自动翻译剪贴板：已开启');
  // A real double copy: the watcher hands it to the open panel instead of the main window.
  await app.ready('quick');  // its page applies the stored clip mode when it loads
  const copied = await landedDoubleCopy(session, 'copied words');
  await waitFor('the copied text translated', async () => (await rendered(app)) === `[zh-CN] ${copied}`, 20000);
  assert.equal(await app.eval('float', "localStorage.getItem('ql_float_auto')"), '1');
});

test('with a compositor the ball and the panel are drawn see-through', async (t) => {
  const {session, app} = await startFloat(t, {compositor: true});
  await waitFor('the dock', async () => (await floatGeometry(session))?.x === 1841, 20000);
  await session.screenshot('float-docked-composited');
  await app.eval('float', "(async () => { await setMode('panel'); return true; })()");
  await app.eval('float', "(async () => { document.getElementById('input').value = 'hello'; await doTranslate(); return true; })()");
  await waitFor('the translation', async () => (await rendered(app)) === '[zh-CN] hello');
  await session.screenshot('float-panel-composited');
  const panel = await floatGeometry(session);
  // The panel's rounded corner lets the desktop through (the compositor paints it its own
  // colour): the same as a pixel of bare desktop.
  assert.equal(pixel(session, panel.x, panel.y), pixel(session, 5, 1075));
});

// The panel's head buttons, clicked with the real pointer: "–" collapses it, × closes it;
// either way the ball comes back at its own size, drawn, and docks again where it was.
for (const compositor of [false, true]) {
  const where = compositor ? 'composited' : 'bare-x';
  test(`the panel collapses back to the drawn ball, docked as before (${compositor ? 'with' : 'without'} a compositor)`, async (t) => {
    const {session, app} = await startFloat(t, {compositor});
    const docked = await waitFor('the dock at the right edge', async () => {
      const g = await floatGeometry(session);
      return g && g.x === 1841 ? g : null;
    });
    // The ball is drawn where it shows, and the desktop shows around its circle.
    const assertBallDrawn = async (what) => {
      const ball = await waitFor(`${what}: the ball docked again`, async () => {
        const g = await floatGeometry(session);
        return g && g.x === docked.x && g.y === docked.y && g.width === 96 && g.height === 96 ? g : null;
      }, 20000);
      await waitFor(`${what}: the ball drawn`, () => {
        const centre = pixel(session, ball.x + 40, ball.y + 48);
        return centre !== '#000000' && centre !== ROOT_COLOUR;
      }, 10000);
      assert.equal(pixel(session, ball.x + 2, ball.y + 2), pixel(session, 5, 1075), `${what}: the corner shows the desktop`);
    };
    for (const button of ['btn-collapse', 'btn-close']) {
      await app.eval('float', "(async () => { await setMode('panel'); return true; })()");
      const panel = await waitFor('the panel', async () => {
        const g = await floatGeometry(session);
        return g && g.width === 340 && g.height === 400 ? g : null;
      });
      await session.screenshot(`float-panel-before-${button}-${where}`);
      const [bx, by] = await app.eval('float', `(() => {
        const r = document.getElementById('${button}').getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      })()`);
      await session.x('xdotool', ['mousemove', '--sync', String(panel.x + bx), String(panel.y + by), 'click', '1']);
      await session.x('xdotool', ['mousemove', '--sync', '900', '500']);
      await assertBallDrawn(button);
      await session.screenshot(`float-ball-after-${button}-${where}`);
    }
    // Hidden and shown again by Alt+F: the same ball.
    await session.x('xdotool', ['key', 'alt+f']);
    await waitFor('Alt+F to hide the ball', async () => (await floatGeometry(session)) === null);
    await session.x('xdotool', ['key', 'alt+f']);
    await assertBallDrawn('Alt+F twice');
    await session.screenshot(`float-ball-after-alt-f-${where}`);
  });
}

// Alt+X on a selection while the panel is open opens it again; the ball still knows where it
// came from: collapsed, it goes back beside the edge and docks there again, not at the
// corner the panel was pulled to.
test('a panel opened again by Alt+X collapses to the ball\'s own place and it docks again', async (t) => {
  const {session, app} = await startFloat(t);
  const docked = await waitFor('the dock at the right edge', async () => {
    const g = await floatGeometry(session);
    return g && g.x === 1841 && g.y === 810 ? g : null;
  });
  await app.eval('float', "(async () => { await setMode('panel'); return true; })()");
  const panel = await waitFor('the panel inside the monitor', async () => {
    const g = await floatGeometry(session);
    return g && g.width === 340 && g.height === 400 && g.x + 340 <= 1920 && g.y + 400 <= 1080 ? g : null;
  });
  await shell(session, copyLine('selected while the panel is open', 'primary'));
  await session.x('xdotool', ['key', 'alt+x']);
  await waitFor('Alt+X translated in the open panel', async () =>
    (await rendered(app)) === '[zh-CN] selected while the panel is open', 20000);
  const still = await floatGeometry(session);
  assert.deepEqual([still.x, still.y], [panel.x, panel.y], 'the panel stays where it was');
  await app.eval('float', "(async () => { await setMode('ball'); return true; })()");
  const back = await waitFor('the ball back beside the edge', async () => {
    const g = await floatGeometry(session);
    return g && g.width === 96 && g.x > panel.x + 100 ? g : null;
  });
  assert.equal(back.y, docked.y);
  await waitFor('the ball docked again where it was', async () => {
    const g = await floatGeometry(session);
    return g && g.x === docked.x && g.y === docked.y;
  }, 20000);
  await session.screenshot('float-docked-after-second-opening');
});

// The settings pane with the most rows (the AI engine's) in the 340 x 400 panel: all of it can
// be read, its last hint too, with the wheel where it does not fit.
test('everything in the panel\'s settings pane can be read, its bottom hint too', async (t) => {
  const {session, app} = await startFloat(t);
  // Stored by another window, as the main window's settings do; the pane follows.
  await app.ready('main');
  await app.eval('main', `(localStorage.setItem('ql_settings', JSON.stringify({engine: 'openai', targetLang: 'zh-CN'})), true)`);
  await app.eval('main', "(__QL_TEST__.emitNative('float-translate-text', 'open the panel'), true)");
  await waitFor('the panel', async () => (await floatGeometry(session))?.height === 400);
  await app.eval('float', "(document.getElementById('btn-gear').click(), true)");
  await waitFor('the AI rows', () => app.eval('float', "!document.getElementById('row-openai-model').hidden"));
  const hintInView = () => app.eval('float', `(() => {
    const pane = document.getElementById('settings').getBoundingClientRect();
    const hint = document.querySelector('#settings .hint').getBoundingClientRect();
    return hint.top >= pane.top && hint.bottom <= pane.bottom;
  })()`);
  const panel = await floatGeometry(session);
  await session.x('xdotool', ['mousemove', '--sync', String(panel.x + 170), String(panel.y + 300)]);
  await waitFor('the hint in view, scrolled to where the pane is taller than the panel', async () => {
    if (await hintInView()) return true;
    await session.x('xdotool', ['click', '5']);
    return false;
  }, 10000);
  assert.equal(await app.eval('float', "document.querySelector('#settings .hint').textContent"),
      '改动即保存；目标语言用上方下拉切换。形象选择在下方一排按钮。把球拖到屏幕边缘会自动吸附停靠，按住即可拖走。');
  await session.screenshot('float-settings-pane-bottom');
});
