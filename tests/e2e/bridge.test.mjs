// The bridge between pages and native code in the real program: event routing between
// windows, storage shared or kept per window, and secrets that never reach disk in clear.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {statSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {storedAnywhere} from './lib/files.mjs';

// The program builds its hidden windows (quick, inplace) on its own a few seconds after start;
// on a slow machine that can come first, and the label is then taken by the program's window,
// which serves these tests as well.
async function openWindow(app, label) {
  try {
    await app.eval('main', `__QL_TEST__.createWindow({label: '${label}', page: 'index.html'})`);
  } catch (e) {
    if (!/cannot create window/.test(e.message)) throw e;
  }
  await app.ready(label);
}

test('events reach the window they name; every subscription of a name hears it', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  // The main page translates the text it is sent: keep those requests on a closed loopback port.
  const closedPort = {no_proxy: '127.0.0.1'};
  for (const name of ['GOOGLE', 'YOUDAO', 'VENDOR']) closedPort['QL_BASE_' + name] = 'http://127.0.0.1:9';
  const app = AppProcess.start(session, {env: closedPort});
  await app.ready();
  await openWindow(app, 'quick');
  await openWindow(app, 'inplace');
  const subscribe = (label, name) => app.eval(label, `(async () => {
    window.__got = window.__got || {};
    window.__got['${name}'] = [];
    await __QUORLIN__.event.listen('${name}', (e) => window.__got['${name}'].push({target: e.target, payload: e.payload}));
    return true;
  })()`);
  const got = (label, name) => app.eval(label, `window.__got['${name}']`);
  for (const label of ['main', 'quick', 'inplace']) {
    await subscribe(label, 'translate-text');
    await subscribe(label, 'inplace-translate-text');
  }

  await app.eval('main', `__QL_TEST__.emitNative('translate-text', '来自划词的文字')`);
  await waitFor('main to act on it', async () =>
    (await app.eval('main', "document.getElementById('source-text').value")) === '来自划词的文字');
  assert.equal(await app.eval('quick', 'window.quorlin.isQuick'), true);
  assert.notEqual(await app.eval('quick', "document.getElementById('source-text').value"), '来自划词的文字',
      'the quick window runs the same page and leaves it alone');
  for (const label of ['main', 'quick', 'inplace']) {
    assert.deepEqual(await waitFor(`${label} to hear it`, async () => {
      const list = await got(label, 'translate-text');
      return list.length === 1 && list;
    }), [{target: 'main', payload: '来自划词的文字'}]);
  }

  await app.eval('main', `__QL_TEST__.emitNative('inplace-translate-text', {text: 'x\\u2028y'})`);
  const twice = await waitFor('the in-place event twice', async () => {
    const list = await got('inplace', 'inplace-translate-text');
    return list.length === 2 && list;
  });
  assert.deepEqual(twice, [{target: 'inplace', payload: {text: 'x\u2028y'}}, {target: null, payload: {text: 'x\u2028y'}}]);

  // A page event between windows goes the same way.
  await subscribe('inplace', 'skin-changed');
  await app.eval('main', "__QUORLIN__.event.emit('skin-changed', 'fox')");
  await waitFor('skin-changed in another window', async () => (await got('inplace', 'skin-changed')).length === 1);
});

test('local storage is shared by all windows and session storage is not', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  await openWindow(app, 'quick');
  await app.eval('main', "(localStorage.setItem('ql_probe', 'shared'), sessionStorage.setItem('ql_probe', 'mine'), true)");
  assert.equal(await app.eval('quick', "localStorage.getItem('ql_probe')"), 'shared');
  assert.equal(await app.eval('quick', "sessionStorage.getItem('ql_probe')"), null);
  assert.equal(await app.eval('main', "sessionStorage.getItem('ql_probe')"), 'mine');
});

test('a saved DeepL key is seen by other windows and after a restart, never in clear on disk', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const secret = 'deepl-secret-7f3a9c ';
  const control = 'control-value-5b2e';
  let app = AppProcess.start(session, {name: 'first'});
  await app.ready();
  // Answered once the storage file holds it.
  await app.eval('main', `store.commit('ql_settings', {deeplKey: ${JSON.stringify(secret)}, targetLang: '${control}'}).then(() => true)`);
  await openWindow(app, 'quick');
  assert.equal(await app.eval('quick', "store.read('ql_settings', {}).deeplKey"), secret);

  const dataDir = join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');
  // The unprotected member shows where WebKit keeps the record, and that the search works.
  await waitFor('the record on disk', () => storedAnywhere(dataDir, control), 30000, 250);
  await app.stop();
  assert.equal(storedAnywhere(dataDir, secret.trim()), false, 'the key is not on disk in clear');

  const keyFile = join(session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop', 'secret.key');
  assert.equal(statSync(keyFile).mode & 0o777, 0o600);
  assert.equal(statSync(join(session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop')).mode & 0o777, 0o700);

  app = AppProcess.start(session, {name: 'second'});
  await app.ready();
  assert.equal(await app.eval('main', "store.read('ql_settings', {}).deeplKey"), secret);
});
