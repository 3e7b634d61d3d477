// On a full disk every control of the pages says where it was used that its choice was not
// kept, and goes on showing what is stored: the main window's skin picker, pack imports,
// target list and scene chips, the history and favourites buttons and the logout; the float
// panel's settings pane, "自动" switch and skin row; the in-place card's target. After a
// restart the program finds exactly what it showed. The disk is a small tmpfs the test fills.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {rmSync} from 'node:fs';
import {waitFor} from './lib/session.mjs';
import {storedAnywhere} from './lib/files.mjs';
import {skip, startSession, fill} from './lib/full_disk.mjs';

const DISK_FULL = /磁盘空间不足/;
const DOUBLED = /未能保存：.*未能保存：/;

// Runs a click (a statement of the page's) and gives the text the expression then shows once
// it is not empty.
async function answerOf(app, win, click, shown, what) {
  await app.eval(win, `(() => { ${click}; return true; })()`);
  return waitFor(what, () => app.eval(win, shown));
}

const textOf = (id) => `document.getElementById('${id}').textContent`;

async function translateFirst(app) {
  await app.eval('main', `(() => {
    const source = document.getElementById('source-text');
    source.value = 'first';
    source.dispatchEvent(new Event('input'));
    document.getElementById('btn-go').click();
    return true;
  })()`);
  await waitFor('the first translation', async () => (await app.eval('main', textOf('status'))) === '完成', 60000);
}

// A login as the account view stores one; the sync key is 32 bytes of base64.
const LOGIN = `store.commit('ql_auth', {token: 'tok-1', userId: 'u1', email: 'user@example.com', loginAt: 1,
  encKey: btoa(String.fromCharCode(...new Uint8Array(32).fill(7)))}).then(() => (QuorlinMain.account.refresh(), true))`;

test('the main window on a full disk: each refusal is said where the user clicked; a restart finds what was shown', {skip}, async (t) => {
  const s = await startSession(t);
  const data = s.session.env.XDG_DATA_HOME;
  s.mount(data, '8m');
  let app = await s.start('main-before');
  await translateFirst(app);
  await app.eval('main', "QuorlinMain.app.favs.add(QuorlinMain.app.history.items[0]).then(() => true)");
  await app.eval('main', LOGIN);
  // WebKit writes its storage file a moment later; what was stored before the disk filled is
  // on it first.
  await waitFor('the records on disk', () => ['ql_history', 'ql_favs', 'ql_auth'].every((key) => storedAnywhere(data, key)));
  const filler = fill(data);

  // The skin picker: the card says it, the stored skin stays marked.
  await app.eval('main', "(switchView('settings'), true)");
  const skinTip = await answerOf(app, 'main', "document.querySelector('[data-skin=\"fox\"]').click()",
      "document.getElementById('skin-tip')?.textContent", 'the skin picker to answer');
  assert.match(skinTip, DISK_FULL);
  assert.equal(await app.eval('main', "document.querySelector('[data-skin=\"basic\"]').getAttribute('aria-pressed')"), 'true');
  assert.equal(await app.eval('main', textOf('skin-note')), '基础图标');

  // Both pack imports: the button never says imported, the refusal stands beside it, and the
  // editor shows the stored (empty) glossary.
  const packTip = await answerOf(app, 'main', "document.querySelector('.pack-card .btn-accent-soft').click()",
      "document.querySelector('.pack-card .pack-tip')?.textContent", 'the pack import to answer');
  assert.match(packTip, DISK_FULL);
  assert.doesNotMatch(await app.eval('main', "document.querySelector('.pack-card .btn-accent-soft').textContent"), /已导入/);
  const allTip = await answerOf(app, 'main', "document.getElementById('btn-import-all').click()",
      "document.getElementById('glossary-tip')?.textContent", 'the import of all packs to answer');
  assert.match(allTip, DISK_FULL);
  assert.doesNotMatch(await app.eval('main', textOf('btn-import-all')), /已启用全部/);
  assert.equal(await app.eval('main', "document.getElementById('set-glossary').value"), '');
  assert.equal(await app.eval('main', textOf('save-tip')), '', 'nothing at the foot of the page');
  await app.eval('main', "(document.getElementById('card-glossary').scrollIntoView(), true)");
  await s.session.screenshot('answers-main-pack-import');

  // The target list and a scene chip: the refusal stays on the status line, no translation
  // starts over it, and the controls show what is stored.
  await app.eval('main', "(switchView('translate'), true)");
  const asked = s.engine.requests.length;
  const targetRefusal = await answerOf(app, 'main', `const target = document.getElementById('target-lang');
      target.value = 'ja'; target.dispatchEvent(new Event('change'))`,
      `(() => { const t = ${textOf('status')}; return t.startsWith('设置未能保存') && t; })()`, 'the target list to answer');
  assert.match(targetRefusal, DISK_FULL);
  assert.equal(await app.eval('main', "document.getElementById('target-lang').value"), 'zh-CN');
  assert.equal(await app.eval('main', "document.getElementById('btn-go').disabled"), false, 'no translation running');
  const chipRefusal = await answerOf(app, 'main',
      `${textOf('status')} = ''; document.querySelector('[data-profile="academic"]').click()`,
      textOf('status'), 'the scene chip to answer');
  assert.match(chipRefusal, /^设置未能保存：.*磁盘空间不足/);
  assert.equal(await app.eval('main', "document.querySelector('[data-profile=\"general\"]').getAttribute('aria-pressed')"), 'true');
  assert.equal(s.engine.requests.length, asked, 'nothing was translated again');
  assert.equal(await app.eval('main', textOf('status')), chipRefusal);

  // The history and favourites views answer their own buttons; their rows stay.
  await app.eval('main', "(switchView('history'), true)");
  const favRefusal = await answerOf(app, 'main', "[...document.querySelectorAll('#history-list .record-actions button')].find((b) => b.textContent === '收藏').click()",
      "document.getElementById('history-tip')?.textContent", 'the history row to answer');
  assert.match(favRefusal, /^收藏失败：.*磁盘空间不足/);
  await app.eval('main', "(document.getElementById('history-tip').textContent = '', true)");
  const clearRefusal = await answerOf(app, 'main', "document.getElementById('btn-history-clear').click()",
      "document.getElementById('history-tip')?.textContent", '清空历史 to answer');
  assert.match(clearRefusal, DISK_FULL);
  assert.equal(await app.eval('main', "document.querySelectorAll('#history-list .record').length"), 1);
  await s.session.screenshot('answers-main-history');
  await app.eval('main', "(switchView('fav'), true)");
  const unfavRefusal = await answerOf(app, 'main', "document.querySelector('#fav-list .record-actions button:last-child').click()",
      "document.getElementById('fav-tip')?.textContent", 'the favourite row to answer');
  assert.match(unfavRefusal, /^取消收藏失败：.*磁盘空间不足/);
  assert.equal(await app.eval('main', "document.querySelectorAll('#fav-list .record').length"), 1);

  // A logout that could not remove the token keeps the user's block and says why there.
  await app.eval('main', "(switchView('account'), true)");
  const logoutRefusal = await answerOf(app, 'main', "document.getElementById('btn-logout').click()",
      `(() => { const t = ${textOf('acct-sync-line')}; return t.includes('退出') && t; })()`, 'the logout to answer');
  assert.match(logoutRefusal, DISK_FULL);
  assert.deepEqual(await app.eval('main', "[document.getElementById('acct-user').hidden, document.getElementById('acct-guest').hidden]"),
      [false, true]);
  assert.equal(await app.eval('main', textOf('acct-tip')), '');
  await s.session.screenshot('answers-main-logout');

  // With room again, a new start finds what the page showed: nothing of the refused changes
  // was kept aside to be written later.
  await app.stop();
  rmSync(filler);
  app = await s.start('main-after');
  assert.deepEqual(await app.eval('main', `(() => {
    const settings = JSON.parse(localStorage.getItem('ql_settings')) || {};
    return {skin: localStorage.getItem('ql_pet_skin'), target: settings.targetLang || 'zh-CN',
      profile: settings.profile || 'general', glossary: (settings.glossary || []).length,
      history: JSON.parse(localStorage.getItem('ql_history')).length, favs: JSON.parse(localStorage.getItem('ql_favs')).length,
      loggedIn: !!(store.read('ql_auth', null) || {}).token};
  })()`), {skin: null, target: 'zh-CN', profile: 'general', glossary: 0, history: 1, favs: 1, loggedIn: true});
});

test('the float and in-place windows on a full disk: refusals said in place, once, in full; the controls show what is stored', {skip}, async (t) => {
  const s = await startSession(t);
  const data = s.session.env.XDG_DATA_HOME;
  s.mount(data, '8m');
  let app = await s.start('float-before');
  await app.ready('float');
  await waitFor('the float page', () => app.eval('float', 'window.__qlAppReady === true'));
  await app.ready('inplace', 40000);
  await waitFor('the in-place page', () => app.eval('inplace', 'window.__qlAppReady === true'));
  // The in-place card with a translation, as a screenshot's text gives it one.
  await app.eval('main', "__QUORLIN__.event.emit('inplace-translate-text', 'hello').then(() => true)");
  await waitFor('the card translated', async () => (await app.eval('inplace', textOf('engine-label'))).startsWith('RapidOCR ·'), 60000);
  await app.eval('float', "setMode('panel').then(() => true)");
  const filler = fill(data);

  // The settings pane covers the foot line: it says the refusal itself, and its controls go
  // back to what is stored.
  await app.eval('float', "(document.getElementById('btn-gear').click(), true)");
  const sizeRefusal = await answerOf(app, 'float', `const slider = document.getElementById('set-ball-size');
      slider.value = '120'; slider.dispatchEvent(new Event('input'))`,
      "document.getElementById('settings-tip')?.textContent", 'the ball size to answer');
  assert.match(sizeRefusal, /^设置未能保存：.*磁盘空间不足/);
  assert.doesNotMatch(sizeRefusal, DOUBLED);
  assert.deepEqual(await app.eval('float', "[document.getElementById('set-ball-size').value, window.ballSize, " +
      "document.getElementById('ball-size-value').textContent, document.getElementById('meta').textContent]"), ['96', 96, '96px', '']);
  await app.eval('float', "(document.getElementById('settings-tip').textContent = '', true)");
  const modeRefusal = await answerOf(app, 'float', "document.querySelector('input[name=shot-mode][value=panel]').click()",
      "document.getElementById('settings-tip')?.textContent", 'the shot mode to answer');
  assert.match(modeRefusal, /^设置未能保存：.*磁盘空间不足/);
  assert.equal(await app.eval('float', "document.querySelector('input[name=shot-mode]:checked').value"), 'inplace');
  // The whole text shows: it wraps inside the pane, nothing is cut.
  assert.equal(await app.eval('float', "(() => { const tip = document.getElementById('settings-tip'); " +
      "return tip.scrollWidth <= tip.clientWidth && getComputedStyle(tip).textOverflow !== 'ellipsis'; })()"), true);
  await s.session.screenshot('answers-float-settings');
  await app.eval('float', "(document.getElementById('btn-back').click(), true)");

  // The switch and the skin row answer on the foot line, and show what is stored.
  await app.eval('float', "(document.getElementById('meta').textContent = '', true)");
  const autoRefusal = await answerOf(app, 'float', "document.getElementById('btn-auto').click()",
      textOf('meta'), 'the 自动 switch to answer');
  assert.match(autoRefusal, /^自动翻译剪贴板未能开启：.*磁盘空间不足/);
  assert.deepEqual(await app.eval('float', "[document.getElementById('btn-auto').classList.contains('on'), document.getElementById('btn-auto').title]"),
      [false, '自动翻译剪贴板：已关闭']);
  await app.eval('float', "(document.getElementById('meta').textContent = '', true)");
  const skinRefusal = await answerOf(app, 'float', "document.querySelector('.pet-skin[data-skin=\"fox\"]').click()",
      textOf('meta'), 'the skin row to answer');
  assert.match(skinRefusal, DISK_FULL);
  await waitFor('the stored skin back on the ball', () => app.eval('float', "!!(window.__pet && window.__pet.icon)"));
  assert.equal(await app.eval('float', "document.querySelector('.pet-skin.on').dataset.skin"), 'basic');

  // The card's target: the refusal stays in the foot, the list shows the stored target and
  // the translation shown is still in it.
  const asked = s.engine.requests.length;
  const targetRefusal = await answerOf(app, 'inplace', `const target = document.getElementById('target');
      target.value = 'ja'; target.dispatchEvent(new Event('change'))`,
      `(() => { const t = ${textOf('engine-label')}; return t.startsWith('目标语言未能保存') && t; })()`, 'the card\'s target to answer');
  assert.match(targetRefusal, DISK_FULL);
  assert.doesNotMatch(targetRefusal, DOUBLED);
  assert.equal(await app.eval('inplace', "document.getElementById('target').value"), 'zh-CN');
  assert.equal(s.engine.requests.length, asked, 'nothing was translated again');
  assert.equal(await app.eval('inplace', textOf('engine-label')), targetRefusal);

  await app.stop();
  rmSync(filler);
  app = await s.start('float-after');
  await app.ready('float');
  await waitFor('the float page again', () => app.eval('float', 'window.__qlAppReady === true'));
  assert.deepEqual(await app.eval('float', `(() => {
    const settings = JSON.parse(localStorage.getItem('ql_settings')) || {};
    return {ballSize: window.ballSize, shotMode: settings.shotMode || null, target: settings.targetLang || 'zh-CN',
      auto: localStorage.getItem('ql_float_auto'), skin: localStorage.getItem('ql_pet_skin')};
  })()`), {ballSize: 96, shotMode: null, target: 'zh-CN', auto: null, skin: null});
});
