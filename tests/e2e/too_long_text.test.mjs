// A text over the 1 MiB a translation may carry, in each page that translates, against the
// real program: every page says so in its own words before anything is sent, and the main
// window offers no "重试" for it, since the same text would be refused again.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';

const OVER = 1100000;  // ASCII letters: as many bytes
const NOTICE = '原文过长（1100000 字节），一次最多可翻译 1048576 字节' +
    '（1 MB，约 35 万个汉字或 100 万个英文字母），请分段翻译';

async function startApp(t, windows) {
  const session = await Session.start({screen: '1920x1080x24'});
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  const app = AppProcess.start(session, {env: engine.env});
  for (const label of windows) {
    await app.ready(label, 40000);
    await waitFor(`the ${label} page to finish its start`, () => app.eval(label, 'window.__qlAppReady === true'), 40000);
  }
  return {session, app, engine};
}

test('the main window refuses a text over 1 MiB in its own words and offers no retry', async (t) => {
  const {app, engine} = await startApp(t, ['main']);
  await app.eval('main', `(() => {
    document.getElementById('source-text').value = 'x'.repeat(${OVER});
    document.getElementById('btn-go').click();
    return true;
  })()`);
  const state = () => app.eval('main', `JSON.stringify([document.getElementById('status').textContent,
    document.getElementById('btn-retry').hidden])`).then(JSON.parse);
  await waitFor('the refusal', async () => (await state())[0].startsWith('翻译失败'));
  assert.deepEqual(await state(), ['翻译失败：' + NOTICE, true]);
  assert.deepEqual(engine.requests, []);
  // A failure a retry may mend still offers it.
  await app.eval('main', `(() => {
    document.getElementById('source-text').value = 'short';
    document.querySelector('[data-engine="deepl"]').click();
    document.getElementById('btn-go').click();
    return true;
  })()`);
  await waitFor('the DeepL refusal', async () => (await state())[0] === '翻译失败：请先在设置中填写 DeepL API Key');
  assert.deepEqual(await state(), ['翻译失败：请先在设置中填写 DeepL API Key', false]);
});

test('the float panel and the in-place card refuse a text over 1 MiB in the page\'s words', async (t) => {
  const {app, engine} = await startApp(t, ['main', 'float', 'inplace']);
  await app.eval('float', `(() => {
    document.getElementById('input').value = 'x'.repeat(${OVER});
    document.getElementById('btn-translate').click();
    return true;
  })()`);
  const floatStatus = () => app.eval('float', "document.getElementById('meta').textContent");
  await waitFor('the float panel\'s refusal', async () => (await floatStatus()).startsWith('失败'));
  assert.equal(await floatStatus(), '失败：' + NOTICE);

  await app.eval('main', `(__QL_TEST__.emitNative('inplace-translate-text', {text: 'x'.repeat(${OVER})}), true)`);
  const cardText = () => app.eval('inplace', "document.getElementById('dst-box').textContent");
  await waitFor('the card\'s refusal', async () => (await cardText()).startsWith('翻译失败'));
  assert.equal(await cardText(), '翻译失败：' + NOTICE);
  assert.equal(await app.eval('inplace', "document.getElementById('engine-label').textContent"), '翻译失败：' + NOTICE);
  assert.deepEqual(engine.requests, [], 'nothing was sent');
});
