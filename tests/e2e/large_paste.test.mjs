// A large paste into the main window's source box, with the real clipboard and a real Ctrl+V:
// the page keeps the whole text (counter, translation) while the box shows only its start,
// the other windows go on answering, and a text over the 1 MiB a translation may carry is
// refused at once with nothing put in.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo, activeWindow} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {copyLong} from './lib/clipboard.mjs';

const MAIN = '岚栖 Quorlin';
const SHOWN = 20000;
// Lines of English as a long document has them, ASCII: as many bytes as characters.
const textOf = (length) => {
  const line = 'The quick brown fox jumps over the lazy dog, and then it rests for a while.\n';
  return line.repeat(Math.ceil(length / line.length)).slice(0, length - 1) + '.';
};
const WITHIN = textOf(1000000);
const OVER = textOf(1100000);
const NOTICE = '原文过长（1100000 字节），一次最多可翻译 1048576 字节' +
    '（1 MB，约 35 万个汉字或 100 万个英文字母），请分段翻译';

async function screenshot(session, name) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, {recursive: true});
  await session.x('import', ['-window', 'root', join(dir, name + '.png')]);
}

const boxState = (app) => app.eval('main', `JSON.stringify({
  counter: document.getElementById('char-count').textContent,
  shown: document.getElementById('source-text').value.length,
  noteShown: !document.getElementById('source-note').hidden,
  status: document.getElementById('status').textContent,
})`).then(JSON.parse);

// The program with the main and quick pages started and the main window focused.
async function startFocused(t) {
  const session = await Session.start();
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  const app = AppProcess.start(session, {env: engine.env});
  for (const label of ['main', 'quick']) {
    await app.ready(label, 40000);
    await waitFor(`the ${label} page to finish its start`, () => app.eval(label, 'window.__qlAppReady === true'), 40000);
  }
  const id = await waitFor('the main window', async () => {
    for (const w of await findWindows(session, MAIN)) if ((await windowInfo(session, w)).mapState === 'IsViewable') return w;
    return 0;
  });
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  await waitFor('main to have the focus', async () => (await activeWindow(session)) === id);
  return {session, engine, app};
}

test('a 1 MB Ctrl+V is kept whole, shown in part, translated whole, with the windows answering', async (t) => {
  const {session, engine, app} = await startFocused(t);
  assert.equal(await app.eval('main', 'document.activeElement.id'), 'source-text');

  await copyLong(session, WITHIN);
  await session.x('xdotool', ['key', 'ctrl+v']);
  // The windows share one web process: a page busy with the paste would hold this call.
  assert.equal(await app.eval('quick', '6 * 7'), 42);
  await waitFor('the pasted text to be counted', async () => (await boxState(app)).counter === WITHIN.length + ' 字');
  assert.deepEqual(await boxState(app), {counter: '1000000 字', shown: SHOWN, noteShown: true, status: ''});
  assert.equal(await app.eval('main', `document.getElementById('source-text').value ===
      ${JSON.stringify(WITHIN.slice(0, SHOWN))}`), true, 'the box shows the text\'s beginning');
  await screenshot(session, 'main-large-paste');

  await app.eval('main', "document.getElementById('btn-go').click()");
  await waitFor('the request', () => engine.requests.length === 1, 30000);
  assert.equal(engine.requests[0].length, WITHIN.length);
  assert.ok(engine.requests[0] === WITHIN, 'the whole text went to the engine');

  // Over the limit: refused at once, the held text stays as it was.
  await copyLong(session, OVER);
  await session.x('xdotool', ['key', 'ctrl+v']);
  await waitFor('the refusal', async () => (await boxState(app)).status.startsWith('未粘贴'));
  assert.deepEqual(await boxState(app), {counter: '1000000 字', shown: SHOWN, noteShown: true, status: '未粘贴：' + NOTICE});
  await screenshot(session, 'main-paste-over-limit');

  // Typing replaces the held text.
  await session.x('xdotool', ['type', 'hi']);
  await waitFor('the typed text', async () => (await boxState(app)).counter === '2 字');
  assert.equal(await app.eval('main', "document.getElementById('source-text').value"), 'hi');
  assert.equal((await boxState(app)).noteShown, false);
});

test('a paste over 1 MiB into an empty box is refused at once and puts nothing in', async (t) => {
  const {session, engine, app} = await startFocused(t);
  await app.eval('main', "(document.getElementById('source-text').value = 'kept', document.getElementById('source-text').select(), true)");
  await copyLong(session, OVER);
  await session.x('xdotool', ['key', 'ctrl+v']);
  await waitFor('the refusal', async () => (await boxState(app)).status.startsWith('未粘贴'));
  assert.equal(await app.eval('main', "document.getElementById('source-text').value"), 'kept');
  assert.deepEqual(engine.requests, []);
});
