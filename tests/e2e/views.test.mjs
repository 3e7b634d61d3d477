// The history, favourites and settings views in the real program under Xvfb: what they keep
// across a restart, the key that never reaches WebKit's files in clear, and the autostart
// entry switched by the settings box. With QL_SCREENSHOT_DIR set, screenshots of the views at
// 980 x 640 and at the minimum size are left there.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {storedAnywhere} from './lib/files.mjs';

const MAIN = '岚栖 Quorlin';

async function startApp(session, env, name) {
  const app = AppProcess.start(session, {env, name});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return app;
}

async function shownWindow(session, title) {
  for (const id of await findWindows(session, title)) {
    if ((await windowInfo(session, id)).mapState === 'IsViewable') return id;
  }
  return 0;
}

// The main window at both sizes, each with what show() puts on it.
async function screenshots(session, app, name, show) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, {recursive: true});
  const id = await waitFor('the main window', () => shownWindow(session, MAIN));
  for (const [w, h] of [[980, 640], [760, 480]]) {
    await session.x('xdotool', ['windowsize', '--sync', String(id), String(w), String(h)]);
    await waitFor('the page at that size', async () => (await app.eval('main', 'innerWidth')) === w);
    await show();
    await app.eval('main', 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    await session.x('import', ['-window', String(id), join(dir, `e2e-${name}-${w}x${h}.png`)]);
  }
}

const rowTexts = (app, list) => app.eval('main',
    `[...document.querySelectorAll('#${list} .record-src')].map((e) => e.textContent)`);

test('a translation is in the history after a restart; a row favourite too', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close));
  let app = await startApp(session, env, 'first');
  for (const text of ['first sentence', 'second sentence']) {
    await app.eval('main', `(document.getElementById('source-text').value = ${JSON.stringify(text)}, doTranslate(), true)`);
    await waitFor('the translation', async () =>
      (await app.eval('main', "document.getElementById('output').textContent")) === '[zh-CN] ' + text);
  }
  assert.equal(await app.eval('main', "document.getElementById('history-count').textContent"), '历史已保留 2 条');
  // Stopped once the row says the favourite is kept (it says so when the store answered).
  await app.eval('main', `new Promise((resolve) => {
    switchView('history');
    const button = document.querySelector('#history-list .record-actions button:last-child');
    const kept = new MutationObserver(() => button.textContent === '已收藏' && resolve(true));
    kept.observe(button, {childList: true, characterData: true, subtree: true});
    button.click();
  })`);
  await app.stop();

  app = await startApp(session, env, 'second');
  assert.equal(await app.eval('main', "document.getElementById('history-count').textContent"), '历史已保留 2 条');
  assert.deepEqual(await rowTexts(app, 'history-list'), ['second sentence', 'first sentence']);
  assert.deepEqual(await rowTexts(app, 'fav-list'), ['second sentence']);
  const meta = await app.eval('main', "document.querySelector('#history-list .record-meta').textContent");
  assert.match(meta, /^译入 简体中文 · \d{4}-\d\d-\d\d \d\d:\d\d$/);
  await screenshots(session, app, 'history', () => app.eval('main', "(switchView('history'), true)"));
  await screenshots(session, app, 'favourites', () => app.eval('main', "(switchView('fav'), true)"));

  // A row click translates the entry again.
  await app.eval('main', "(switchView('history'), document.querySelectorAll('#history-list .record-body')[1].click(), true)");
  await waitFor('the row translated again', async () =>
    (await app.eval('main', "document.getElementById('output').textContent")) === '[zh-CN] first sentence');
  assert.equal(await app.eval('main', "document.getElementById('view-translate').hidden"), false);
});

test('an engine answer without translated text is a failure: not shown as done, not in the history', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close),
      {translate: (q, tl) => (q === 'nothing back' ? '' : `[${tl}] ${q}`)});
  const app = await startApp(session, env, 'app');
  await app.eval('main', "(document.getElementById('source-text').value = 'nothing back', doTranslate(), true)");
  const status = await waitFor('the translation to end', async () => {
    const text = await app.eval('main', "document.getElementById('status').textContent");
    return text !== '翻译中…' && text;
  });
  assert.match(status, /^翻译失败：免费接口未返回译文；备用链路也不可用：/);
  assert.equal(await app.eval('main', "document.getElementById('history-count').textContent"), '');
  assert.equal(await app.eval('main', "localStorage.getItem('ql_history')"), null);
  assert.equal(await app.eval('main', "document.getElementById('btn-retry').hidden"), false);
});

test('a DeepL key saved in the settings survives a restart and is nowhere on disk in clear', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close));
  const secret = 'dk-e2e-4c81f09b';
  let app = await startApp(session, env, 'first');
  await app.eval('main', `(switchView('settings'),
    document.getElementById('set-deepl-key').value = '  ${secret}  ',
    document.getElementById('set-openai-model').value = 'model-e2e-77d1',
    document.getElementById('btn-save-settings').click(), true)`);
  // The tip settles once native code answered set_clip_mode.
  const tip = await waitFor('Save to finish', async () => {
    const text = await app.eval('main', "document.getElementById('save-tip').textContent");
    return text && text !== '正在保存…' && text;
  });
  assert.equal(tip, '✓ 已保存');
  const dataDir = join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');
  await waitFor('the record on disk', () => storedAnywhere(dataDir, 'model-e2e-77d1'), 30000, 250);
  await screenshots(session, app, 'settings', () => app.eval('main', "(switchView('settings'), true)"));
  for (const card of ['glossary', 'skins', 'desktop', 'about', 'save']) {
    await screenshots(session, app, 'settings-' + card, () => app.eval('main',
        `(document.getElementById('card-${card}').scrollIntoView({block: 'start'}), true)`));
  }
  await screenshots(session, app, 'preset-preview', () => app.eval('main',
      "(document.querySelector('.pack-card .pack-actions button').click(), true)"));
  await app.stop();
  assert.equal(storedAnywhere(dataDir, secret), false, 'the key is not on disk in clear');

  app = await startApp(session, env, 'second');
  await app.eval('main', "(switchView('settings'), true)");
  assert.equal(await app.eval('main', "document.getElementById('set-deepl-key').value"), secret);
  assert.equal(await app.eval('main', "document.getElementById('set-deepl-key').type"), 'password');
});

test('the autostart box switches the autostart entry; the clip-mode select reaches native code', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const app = await startApp(session, (await startMockEngine((close) => t.after(close))).env, 'app');
  const entry = join(session.env.XDG_CONFIG_HOME, 'autostart', 'quorlin.desktop');
  const box = "document.getElementById('set-autostart')";
  await app.eval('main', "(switchView('settings'), true)");
  await waitFor('the box to show the desktop answer', async () => (await app.eval('main', `${box}.checked`)) === false);
  await app.eval('main', `(${box}.click(), true)`);
  await waitFor('the entry to appear', () => existsSync(entry));
  assert.match(readFileSync(entry, 'utf8'), /^Name=Quorlin$/m);
  await app.eval('main', `(${box}.click(), true)`);
  await waitFor('the entry to go', () => !existsSync(entry));
  // Entering the view again reads the desktop's state, not a stored one.
  await app.eval('main', `(${box}.checked = true, switchView('translate'), switchView('settings'), true)`);
  await waitFor('the box to follow the desktop', async () => (await app.eval('main', `${box}.checked`)) === false);

  // An entry that cannot be written: the refusal's system text reaches the page's alert and
  // the box goes back.
  rmSync(dirname(entry), {recursive: true, force: true});
  writeFileSync(dirname(entry), 'not a folder');
  await app.eval('main', `(window.__alerts = [], window.alert = (text) => window.__alerts.push(text), ${box}.click(), true)`);
  const [alerted] = await waitFor('the refusal', async () => {
    const alerts = await app.eval('main', 'window.__alerts');
    return alerts.length > 0 && alerts;
  });
  assert.match(alerted, /^设置自启失败: create .*autostart: /);
  await waitFor('the box to go back', async () => (await app.eval('main', `${box}.checked`)) === false);
  assert.equal(await app.eval('main', 'window.quorlin.getAutostart()'), false);
  rmSync(dirname(entry), {force: true});

  // The select's command goes to native code: its answer (or refusal, until the clipboard
  // watcher takes modes) comes back to the page.
  const answered = await app.eval('main', `(async () => {
    const select = document.getElementById('set-clip-mode');
    const sent = [];
    const original = window.quorlin.setClipMode;
    window.quorlin.setClipMode = (mode) => {
      const call = original(mode);
      sent.push(call.then(() => 'ok:' + mode, (e) => 'refused:' + e));
      return call;
    };
    select.value = 'always';
    select.dispatchEvent(new Event('change'));
    return Promise.all(sent);
  })()`);
  assert.equal(answered.length, 1);
  assert.equal(answered[0], 'ok:always');
  // The record is stored once the shell said the disk takes it, an answer that may come after
  // the select's.
  const stored = await waitFor('the stored clip mode', async () => {
    const now = await app.eval('main', "JSON.parse(localStorage.getItem('ql_settings'))");
    return now && now.clipMode === 'always' && now;
  });
  assert.deepEqual([stored.clipMode, stored.clipboardWatch], ['always', true]);
});
