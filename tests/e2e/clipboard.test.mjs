// Copied and selected text in the real program under Xvfb, with a loopback stand-in for the
// free engine: the clipboard watcher's double copy and "always" mode, Alt+X on a selection,
// and the clipboard commands read back with xclip; a clipboard owner that never answers and a
// clipboard manager that keeps the program's text after it quits (tests/e2e/tools).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {shell, copyLine, copyOnce, clipboardText, landedDoubleCopy} from './lib/clipboard.mjs';

const toolDir = process.env.QL_E2E_TOOLS || join(dirname(dirname(appBinary)), 'tests', 'e2e', 'tools');

// A helper program of the session, ended with it; waited for until it prints `ready`.
async function startTool(session, name, ready) {
  const child = spawn(join(toolDir, name), [], {env: session.env, stdio: ['pipe', 'pipe', 'inherit']});
  session.children.push(child);
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk.toString(); });
  await waitFor(`${name} to print ${ready}`, () => out.split('\n').includes(ready));
  return child;
}

async function startApp(t) {
  const session = await Session.start();
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  const app = AppProcess.start(session, {env: engine.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  // The quick window, built in the background at start, applies the stored clip mode when its
  // page loads (the clipboard it looks up only when first opened): before the test copies.
  await app.ready('quick');
  await waitFor('the quick page to finish its start', () => app.eval('quick', 'window.__qlAppReady === true'));
  return {session, app, engine};
}

const outputText = (app) => app.eval('main', "document.getElementById('output').textContent");
const translated = (app, text) => waitFor(`main to show the translation of ${text}`,
    async () => (await outputText(app)) === `[zh-CN] ${text}`);
async function setClipMode(app, mode) {
  assert.equal(await invoke(app, 'set_clip_mode', {mode}), null);
}
const invoke = (app, command, args) =>
  app.eval('main', `__QUORLIN__.core.invoke(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);

test('double copy translates in main, a single copy does not', async (t) => {
  const {session, app, engine} = await startApp(t);
  await copyOnce(session, 'copied only once');
  // The watcher sees each copy up to one poll (120 ms) late.
  const text = await landedDoubleCopy(session, 'copied twice in a row');
  await translated(app, text);
  assert.ok(!engine.requests.includes('copied only once'), JSON.stringify(engine.requests));
  await session.screenshot('clipboard-double-copy');
});

test('"always" translates a single copy, but not a lone link', async (t) => {
  const {session, app, engine} = await startApp(t);
  await setClipMode(app, 'always');
  await copyOnce(session, 'https://example.org/only-a-link');
  await copyOnce(session, 'one single copy');
  await translated(app, 'one single copy');
  assert.deepEqual(engine.requests, ['one single copy']);
});

test('Alt+X translates the selection and leaves the clipboard as it was', async (t) => {
  const {session, app, engine} = await startApp(t);
  await copyOnce(session, 'kept on the clipboard');
  await shell(session, copyLine('words the user selected', 'primary'));
  await session.x('xdotool', ['key', 'alt+x']);
  await translated(app, 'words the user selected');
  assert.equal(await clipboardText(session), 'kept on the clipboard');
  assert.deepEqual(engine.requests, ['words the user selected']);
  await session.screenshot('clipboard-alt-x');
});

test('copy_text is read back by another program; its own text does not trigger', async (t) => {
  const {session, app, engine} = await startApp(t);
  await setClipMode(app, 'always');
  assert.equal(await invoke(app, 'copy_text', {text: 'written by Quorlin 中文'}), null);
  assert.equal(await clipboardText(session), 'written by Quorlin 中文');
  assert.equal(await invoke(app, 'read_clipboard'), 'written by Quorlin 中文');
  // Copying its own text again is still ignored; the next other text is translated.
  await copyOnce(session, 'written by Quorlin 中文');
  await copyOnce(session, 'then something else');
  await translated(app, 'then something else');
  assert.deepEqual(engine.requests, ['then something else']);
});

test('copy_image puts the same pixels on the clipboard', async (t) => {
  const {session, app} = await startApp(t);
  const png = await shell(session, 'convert -size 7x5 gradient:red-blue -depth 8 png:-');
  const pixels = (image) => shell(session, 'convert png:- -depth 8 rgba:-', image);
  const dataUrl = 'data:image/png;base64,' + png.toString('base64');
  assert.equal(await invoke(app, 'copy_image', {bytesB64: dataUrl}), null);
  const back = await shell(session, 'xclip -selection clipboard -o -t image/png');
  assert.deepEqual(await pixels(back), await pixels(png));
  await assert.rejects(invoke(app, 'copy_image', {bytesB64: 'data:image/jpeg;base64,' + png.toString('base64')}),
      /Base64 解码失败: /);
  await assert.rejects(invoke(app, 'copy_image', {bytesB64: Buffer.from('not an image').toString('base64')}),
      /图片解码失败: /);
});

test('a clipboard owner that never answers does not hold the program', async (t) => {
  const {session, app} = await startApp(t);
  await startTool(session, 'ql-silent-owner', 'owned');
  // The second call is made while the read waits on the silent owner, and is answered.
  const outcome = await app.eval('main', `(async () => {
    const core = __QUORLIN__.core;
    const read = core.invoke('read_clipboard').then((text) => 'read: ' + text, (e) => String(e?.message ?? e));
    const other = await core.invoke('set_clip_mode', {mode: 'off'});
    return {other, read: await read};
  })()`);
  assert.deepEqual(outcome, {other: null, read: '读取剪贴板超时: 持有剪贴板的程序没有应答'});
  await session.screenshot('clipboard-silent-owner');
});

// What the program copied, then its quit (SIGTERM takes the way out a tray's Quit takes, and so
// does SIGHUP, which a closed terminal sends).
const quitCases = [
  {name: 'copy_text then quitting leaves the text with the clipboard manager', manager: true, kind: 'text'},
  {name: 'copy_image then quitting leaves the pixels with the clipboard manager', manager: true, kind: 'image'},
  {name: 'copy_text then quitting without a manager ends cleanly', manager: false, kind: 'text'},
  {name: 'copy_text then SIGHUP ends cleanly, the text left with the clipboard manager', manager: true, kind: 'text',
    signal: 'SIGHUP'},
];
for (const {name, manager, kind, signal = 'SIGTERM'} of quitCases) {
  test(name, async (t) => {
    const {session, app} = await startApp(t);
    if (manager) await startTool(session, 'ql-clipboard-manager', 'ready');
    const text = 'kept after the quit 中文';
    const png = await shell(session, 'convert -size 6x4 gradient:green-white -depth 8 png:-');
    if (kind === 'text') {
      assert.equal(await invoke(app, 'copy_text', {text}), null);
    } else {
      assert.equal(await invoke(app, 'copy_image', {bytesB64: png.toString('base64')}), null);
    }
    app.child.kill(signal);
    assert.deepEqual(await app.exited, {code: 0, signal: null});
    if (!manager) {
      await assert.rejects(clipboardText(session), /exit 1/);
    } else if (kind === 'text') {
      assert.equal(await clipboardText(session), text);
    } else {
      const pixels = (image) => shell(session, 'convert png:- -depth 8 rgba:-', image);
      const back = await shell(session, 'xclip -selection clipboard -o -t image/png');
      assert.deepEqual(await pixels(back), await pixels(png));
    }
  });
}
