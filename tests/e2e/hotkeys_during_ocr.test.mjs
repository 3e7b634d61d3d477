// Hot keys while recognitions run, against the real program: two ocr_image calls are held in
// progress by the test build's hold (QL_TEST_HOLD_OCR), which keeps every recognition worker
// busy; Alt+X still brings the selection to the main window and Alt+D still brings up the
// overlay over its frozen picture, and both recognitions answer once let go.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {waitFor} from './lib/session.mjs';
import {startShotApp, openOverlay} from './lib/shot.mjs';
import {shell, copyLine} from './lib/clipboard.mjs';
import {TEXT_IMAGE_SCRIPT} from './lib/stalled.mjs';

const HELD = 'test: recognition held';
const heldCount = (session) => session.debugLog().split('\n').filter((line) => line.endsWith(HELD)).length;
const settled = (app) => app.eval('main', 'window.__held.answers.length');

test('Alt+X and Alt+D answer while two recognitions are in progress', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'ql-hold-'));
  const release = join(folder, 'release');
  // Let go on the way out too, so a failed run leaves no worker waiting out its bound.
  t.after(() => {
    writeFileSync(release, '');
    rmSync(folder, {recursive: true, force: true});
  });
  const {session, app} = await startShotApp(t, {env: {QL_TEST_HOLD_OCR: release}});

  const image = await app.eval('main', TEXT_IMAGE_SCRIPT);
  await app.eval('main', `(() => {
    window.__held = {answers: []};
    for (let i = 0; i < 2; ++i) {
      window.quorlin.ocrImage({data: ${JSON.stringify(image)}})
          .then((value) => window.__held.answers.push(value), (error) => window.__held.answers.push({error: String(error)}));
    }
    return true;
  })()`);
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
