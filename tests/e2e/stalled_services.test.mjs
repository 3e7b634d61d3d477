// A service that accepts every connection and never answers, against the real program: two
// hundred translations wait on it at once, an OCR call meanwhile is answered as usual, the page
// keeps answering, and SIGTERM ends the program promptly and cleanly while they all still wait.
// Images whose addresses point at it hold up no translation either.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {startSilentService, stallScript, STALL_SETTINGS, TEXT_IMAGE_SCRIPT} from './lib/stalled.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';

const STALLED = 200;

test('stalled translations hold nothing up: OCR is answered meanwhile and SIGTERM ends the program', async (t) => {
  const silent = await startSilentService();
  t.after(() => silent.close());
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session, {env: silent.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));

  await app.eval('main', stallScript(STALLED));
  await waitFor(`all ${STALLED} requests at the silent service`, () => silent.requests() >= STALLED, 30000);

  const image = await app.eval('main', TEXT_IMAGE_SCRIPT);
  const ocr = await app.eval('main', `window.quorlin.ocrImage({data: ${JSON.stringify(image)}})
      .then((value) => ({value}), (error) => ({error: String(error)}))`, 60000);
  assert.equal(ocr.error, undefined, JSON.stringify(ocr));
  assert.match(ocr.value?.text ?? '', /hello/i, JSON.stringify(ocr));
  assert.equal(await app.eval('main', '1 + 1'), 2);
  assert.equal(await app.eval('main', 'window.__stalled.settled'), 0, 'the silent service answered nothing');

  app.child.kill('SIGTERM');
  const {code, signal} = await waitFor('the program to end after SIGTERM', () =>
    (app.child.exitCode !== null || app.child.signalCode !== null) &&
        {code: app.child.exitCode, signal: app.child.signalCode}, 10000);
  assert.deepEqual({code, signal}, {code: 0, signal: null}, app.stderr.slice(-2000));
  assert.doesNotMatch(app.stderr, /runtime error|AddressSanitizer|UndefinedBehaviorSanitizer/);
});

test('images downloaded from a silent server hold up no translation', async (t) => {
  const silent = await startSilentService();
  t.after(() => silent.close());
  const engine = await startMockEngine((close) => t.after(close));
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session, {env: engine.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));

  // As many as there are task threads: each download once held one for its whole 12 s.
  const address = `http://127.0.0.1:${silent.port}/picture.png`;
  await app.eval('main', `(() => {
    window.__images = {settled: 0};
    for (let i = 0; i < 4; ++i) {
      window.quorlin.ocrImage({url: ${JSON.stringify(address)} + '?' + i})
          .finally(() => { ++window.__images.settled; }).catch(() => {});
    }
    return true;
  })()`);
  await waitFor('the four downloads at the silent server', () => silent.requests() >= 4);
  const answer = await app.eval('main', `window.quorlin.netTranslate('hello', ${JSON.stringify(STALL_SETTINGS)})`);
  assert.equal(answer.text, '[zh-CN] hello');
  assert.equal(await app.eval('main', 'window.__images.settled'), 0, 'the translation came before any download ended');
});
