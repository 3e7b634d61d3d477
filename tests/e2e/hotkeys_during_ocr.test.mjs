// Hot keys while recognitions run, against the real program: two ocr_image calls are held in
// progress by the test build's hold (QL_TEST_HOLD_OCR), which keeps every recognition worker
// busy; Alt+X still brings the selection to the main window and Alt+D still brings up the
// overlay over its frozen picture, and both recognitions answer once let go. A screenshot's
// text goes before recognitions queued by ocr_image calls: it arrives while they are held.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {waitFor} from './lib/session.mjs';
import {startShotApp, openOverlay, drag} from './lib/shot.mjs';
import {shell, copyLine} from './lib/clipboard.mjs';
import {TEXT_IMAGE_SCRIPT} from './lib/stalled.mjs';

const HELD = 'test: recognition held';
const heldCount = (session) => session.debugLog().split('\n').filter((line) => line.endsWith(HELD)).length;
const settled = (app) => app.eval('main', 'window.__held.answers.length');

// Starts `count` ocr_image calls of a small text image; their answers gather in
// window.__held.answers.
async function startRecognitions(app, count) {
  const image = await app.eval('main', TEXT_IMAGE_SCRIPT);
  await app.eval('main', `(() => {
    window.__held = {answers: []};
    for (let i = 0; i < ${count}; ++i) {
      window.quorlin.ocrImage({data: ${JSON.stringify(image)}})
          .then((value) => window.__held.answers.push(value), (error) => window.__held.answers.push({error: String(error)}));
    }
    return true;
  })()`);
}

function holdRecognitions(t) {
  const folder = mkdtempSync(join(tmpdir(), 'ql-hold-'));
  const release = join(folder, 'release');
  // Let go on the way out too, so a failed run leaves no worker waiting out its bound.
  t.after(() => {
    writeFileSync(release, '');
    rmSync(folder, {recursive: true, force: true});
  });
  return release;
}

test('Alt+X and Alt+D answer while two recognitions are in progress', async (t) => {
  const release = holdRecognitions(t);
  const {session, app} = await startShotApp(t, {env: {QL_TEST_HOLD_OCR: release}});

  await startRecognitions(app, 2);
  await waitFor('both recognitions on their workers', () => heldCount(session) === 2);

  // Alt+X: the selection reaches the main window's source box.
  await shell(session, copyLine('selected while the OCR runs', 'primary'));
  await session.x('xdotool', ['key', 'alt+x']);
  await waitFor('the selection in the main window', async () =>
    (await app.eval('main', "document.getElementById('source-text').value")) === 'selected while the OCR runs');
  assert.equal(await settled(app), 0, 'Alt+X answered while both recognitions were still held');

  // Alt+D: the overlay comes up over its frozen picture.
  await openOverlay(session, app);
  assert.equal(await settled(app), 0, 'Alt+D answered while both recognitions were still held');
  await session.screenshot('hotkeys-during-ocr-overlay');
  await session.x('xdotool', ['key', 'Escape']);

  writeFileSync(release, '');
  await waitFor('both recognitions answered', async () => (await settled(app)) === 2, 60000);
  const answers = await app.eval('main', 'window.__held.answers');
  for (const answer of answers) assert.match(answer.text ?? '', /hello/i, JSON.stringify(answers));
});

test("a screenshot's text arrives while ocr_image recognitions run and wait in the queue", async (t) => {
  const release = holdRecognitions(t);
  const {session, app} = await startShotApp(t, {
    env: {QL_TEST_HOLD_OCR: release},
    settings: {shotMode: 'panel'},
  });
  await app.eval('main', `(() => {
    window.__shotText = [];
    window.__QUORLIN__.event.listen('translate-text', (e) => window.__shotText.push(e.payload));
    return true;
  })()`);

  // Two on the recognition workers, held there, and a third queued behind them.
  await startRecognitions(app, 3);
  await waitFor('two recognitions on their workers', () => heldCount(session) === 2);

  await openOverlay(session, app);
  await drag(session, app, [20, 20], [520, 220]);
  const text = await waitFor("the screenshot's text", async () =>
    (await app.eval('main', 'window.__shotText'))[0], 60000);
  assert.match(text, /Hello World/);
  await session.screenshot('shot-before-queued-recognitions');
  assert.equal(await settled(app), 0, 'the screenshot went before every recognition');
  assert.equal(heldCount(session), 2, 'the queued recognition is still waiting');

  writeFileSync(release, '');
  await waitFor('every recognition answered', async () => (await settled(app)) === 3, 60000);
  const answers = await app.eval('main', 'window.__held.answers');
  for (const answer of answers) assert.match(answer.text ?? '', /hello/i, JSON.stringify(answers));
});
