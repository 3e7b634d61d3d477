// The records every window shares (settings, history, favourites) in the real program: a
// window's write starts from what is stored at that moment, never from the copy it read at
// its start, and every window's copy follows the others' writes, across a restart too. With
// QL_SCREENSHOT_DIR set, the main window's history and settings views are left there.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';

async function startApp(session, env, name, labels = ['main', 'quick']) {
  const app = AppProcess.start(session, {env, name});
  for (const label of labels) {
    await app.ready(label, 60000);
    await waitFor(`${label} to finish its start`, () => app.eval(label, 'window.__qlAppReady === true'), 60000);
  }
  return app;
}

const json = (value) => JSON.stringify(value);
const storedList = (app, key) => app.eval('main', `JSON.parse(localStorage.getItem(${json(key)}) || '[]').map((e) => e.src)`);
// The rows a view shows once it is switched to (the history view draws on entering).
const rowTexts = (app, label, view, list) => app.eval(label,
    `(switchView('${view}'), [...document.querySelectorAll('#${list} .record-src')].map((e) => e.textContent))`);

// A translation in one instance of the main page, favoured there when asked; done once the
// page says it was kept.
async function translate(app, label, text, {favour = false} = {}) {
  await app.eval(label, `(document.getElementById('source-text').value = ${json(text)}, doTranslate(), true)`);
  await waitFor(`${label} to translate "${text}"`, async () =>
    (await app.eval(label, "document.getElementById('output').textContent")) === '[zh-CN] ' + text &&
    (await app.eval(label, "document.getElementById('status').textContent")) === '完成');
  if (!favour) return;
  await app.eval(label, "(document.getElementById('btn-fav').click(), true)");
  await waitFor(`${label} to keep the favourite`, async () => (await storedList(app, 'ql_favs'))[0] === text &&
    (await app.eval(label, "document.getElementById('status').textContent")) === '已收藏');
}

// The main window shows the lists; the quick window shows none but holds its copies.
async function listsShown(app, history, favs) {
  await waitFor("main's lists to follow the store", async () =>
    json(await rowTexts(app, 'main', 'history', 'history-list')) === json(history) &&
    json(await rowTexts(app, 'main', 'fav', 'fav-list')) === json(favs));
  await waitFor("quick's copies to follow the store", async () => json(await app.eval('quick',
      '[QuorlinMain.app.history.items, QuorlinMain.app.favs.items].map((l) => l.map((e) => e.src))')) ===
      json([history, favs]));
  assert.equal(await app.eval('main', "document.getElementById('history-count').textContent"),
      `历史已保留 ${history.length} 条`);
}

test('history and favourites from the main and the quick window, in both orders, kept across a restart', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close));
  let app = await startApp(session, env, 'first');

  for (const text of ['main one', 'main two', 'main three']) await translate(app, 'main', text);
  await translate(app, 'quick', 'quick look-up', {favour: true});
  await translate(app, 'main', 'main four', {favour: true});
  assert.deepEqual(await storedList(app, 'ql_history'), ['main four', 'quick look-up', 'main three', 'main two', 'main one']);
  assert.deepEqual(await storedList(app, 'ql_favs'), ['main four', 'quick look-up']);
  // The other order: the quick window writes last.
  await translate(app, 'main', 'main five', {favour: true});
  await translate(app, 'quick', 'quick again', {favour: true});
  const history = ['quick again', 'main five', 'main four', 'quick look-up', 'main three', 'main two', 'main one'];
  const favs = ['quick again', 'main five', 'main four', 'quick look-up'];
  assert.deepEqual(await storedList(app, 'ql_history'), history);
  assert.deepEqual(await storedList(app, 'ql_favs'), favs);
  await listsShown(app, history, favs);

  // A favourite taken off in one window is gone from the other's copy too, and stays gone.
  await app.eval('main', "(switchView('fav'), document.querySelector('#fav-list .record-actions button:last-child').click(), true)");
  await listsShown(app, history, favs.slice(1));
  await app.eval('main', "(switchView('history'), true)");
  await session.screenshot('e2e-shared-records-history');
  await app.stop();

  app = await startApp(session, env, 'second');
  await listsShown(app, history, favs.slice(1));
});

// What the settings view shows for the stored key and glossary.
const settingsShown = (app) => app.eval('main', `(switchView('settings'), {
  key: document.getElementById('set-deepl-key').value,
  glossary: document.getElementById('set-glossary').value,
  badge: document.getElementById('glossary-badge').textContent})`);

const storedSettings = (app) => app.eval('main', "(async () => window.store.read('ql_settings', null))()");

// Main's settings view: an engine chip, fields typed by id, then Save; done once stored (the
// engine is written in the same write as the fields) and the view said so.
async function saveInMain(app, engineName, fields = {}) {
  await app.eval('main', `(() => {
    switchView('settings');
    document.querySelector('[data-engine="${engineName}"]').click();
    for (const [id, value] of Object.entries(${json(fields)})) document.getElementById(id).value = value;
    document.getElementById('btn-save-settings').click();
    return true;
  })()`);
  await waitFor(`the save of ${engineName}`, async () => (await storedSettings(app)).engine === engineName &&
    (await app.eval('main', "document.getElementById('save-tip').textContent")) !== '正在保存…');
}

test('settings saved in the main window survive the float panel and the in-place card writing theirs', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close));
  let app = await startApp(session, env, 'first', ['main', 'quick', 'inplace']);
  await app.eval('main', '(quorlin.openFloat(), true)');
  await app.ready('float', 60000);
  await waitFor('the float page to finish its start', () => app.eval('float', 'window.__qlAppReady === true'), 60000);

  // Saved in main after the other pages read their copies.
  await saveInMain(app, 'deepl', {'set-deepl-key': 'dk-saved-in-main', 'set-glossary': 'Quorlin = 岚栖\nball = 小球'});

  // Each of the other pages changes one setting of its own.
  await app.eval('inplace', `(() => {
    const target = document.getElementById('target');
    target.value = 'ja';
    target.dispatchEvent(new Event('change'));
    return true;
  })()`);
  await app.eval('float', `(() => {
    const slider = document.getElementById('set-ball-size');
    slider.value = '120';
    slider.dispatchEvent(new Event('input'));
    const radio = document.querySelector('input[name=shot-mode][value=panel]');
    radio.checked = true;
    radio.dispatchEvent(new Event('change'));
    const field = document.getElementById('set-openai-model');
    field.value = 'model-from-float';
    field.dispatchEvent(new Event('change'));
    return true;
  })()`);
  const check = (s) => {
    assert.equal(s.deeplKey, 'dk-saved-in-main');
    assert.equal(s.engine, 'deepl');
    assert.deepEqual(s.glossary, [{src: 'Quorlin', dst: '岚栖'}, {src: 'ball', dst: '小球'}]);
    assert.equal(s.targetLang, 'ja');
    assert.equal(s.ballSize, 120);
    assert.equal(s.shotMode, 'panel');
    assert.equal(s.openaiModel, 'model-from-float');
  };
  // Their writes are stored once the shell said the disk takes them.
  await waitFor('the other pages\' writes', async () => {
    const stored = await storedSettings(app);
    return stored.targetLang === 'ja' && stored.ballSize === 120 && stored.shotMode === 'panel' &&
        stored.openaiModel === 'model-from-float';
  });
  check(await storedSettings(app));
  // The main window's page follows: its target list shows the in-place choice.
  await waitFor('main to show the new target', async () =>
    (await app.eval('main', "document.getElementById('target-lang').value")) === 'ja');
  await app.stop();

  app = await startApp(session, env, 'second');
  check(await storedSettings(app));
  const shown = await settingsShown(app);
  assert.equal(shown.key, 'dk-saved-in-main');
  assert.equal(shown.glossary, 'Quorlin = 岚栖\nball = 小球');
  assert.equal(shown.badge, '2 个术语已启用');
  await session.screenshot('e2e-shared-records-settings');
});

test('the float panel and the in-place card translate with what main saved after they started', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const {env, requests, seen} = await startMockEngine((close) => t.after(close));
  let app = await startApp(session, env, 'first');
  // Stored before the other pages start: the AI engine with a key the mock refuses.
  await saveInMain(app, 'openai', {'set-openai-key': 'sk-old'});
  await app.stop();

  app = await startApp(session, env, 'second', ['main', 'quick', 'inplace']);
  await app.eval('main', '(quorlin.openFloat(), true)');
  await app.ready('float', 60000);
  await waitFor('the float page to finish its start', () => app.eval('float', 'window.__qlAppReady === true'), 60000);
  // Main saves the free engine; the quick window's chips follow.
  await saveInMain(app, 'google');
  await waitFor('the quick window to take the saved engine', async () =>
    (await app.eval('quick', "document.querySelector('[data-engine].active').dataset.engine")) === 'google');

  await app.eval('float', `(() => {
    document.getElementById('input').value = 'from the float panel';
    document.getElementById('btn-translate').click();
    return true;
  })()`);
  await waitFor('the float panel answer', async () =>
    (await app.eval('float', "document.getElementById('output').textContent")) === '[zh-CN] from the float panel');
  await app.eval('main', "(__QL_TEST__.emitNative('inplace-translate-text', {text: 'from the card'}), true)");
  await waitFor('the card answer', async () =>
    (await app.eval('inplace', "document.getElementById('dst-box').textContent")).includes('[zh-CN] from the card'));
  // (The card hears each in-place event more than once and may ask again; what counts is where.)
  assert.deepEqual([...new Set(requests.filter((q) => q.startsWith('from')))], ['from the float panel', 'from the card']);
  assert.deepEqual(seen.filter((r) => r.path.endsWith('/chat/completions')), [], 'nothing went to the old engine');

  // A key saved in main is the one the float panel sends.
  await saveInMain(app, 'deepl', {'set-deepl-key': 'dk-new'});
  await app.eval('float', `(() => {
    document.getElementById('input').value = 'with the new key';
    document.getElementById('btn-translate').click();
    return true;
  })()`);
  await waitFor('the float request to DeepL', () => seen.some((r) => r.path === '/v2/translate'));
  assert.deepEqual([...new Set(seen.filter((r) => r.path === '/v2/translate').map((r) => r.authorization))],
      ['DeepL-Auth-Key dk-new']);
});
