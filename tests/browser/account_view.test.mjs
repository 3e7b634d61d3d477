// The account view and the update dialog in Chromium against a stub of the shell: a stored
// login shows the user block, the sidebar name and the plan; a required update cannot be
// dismissed; an optional one stays quiet once dismissed in the same run.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, invoked, settle} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const AUTH = {token: 'tok-1', userId: 'u1', email: 'alice.wonder@example.com', loginAt: 1, encKey: 'A'.repeat(43) + '='};
const PLAN = {user: {tier: 'pro', is_expired: false}, quota: {daily_limit: 0, today_used: 2, monthly_limit: 30, month_used: 9}};
const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).hidden, id);

test('a guest sees the login form; a stored login shows the user, the sidebar name and the plan', async (t) => {
  const guest = await harness.open(t);
  await guest.evaluate(() => switchView('account'));
  assert.equal(await shown(guest, 'acct-guest'), true);
  assert.equal(await shown(guest, 'acct-user'), false);
  assert.equal(await text(guest, '#btn-account .account-label'), '登录');
  assert.equal(await guest.locator('#btn-account').getAttribute('title'), '登录 / 注册，收藏加密云同步');
  assert.equal(await guest.locator('#acct-base').inputValue(), 'https://api.quorlin.app');
  await guest.locator('#btn-register').click();
  assert.equal(await text(guest, '#acct-tip'), '请填写邮箱和密码');
  await guest.locator('#acct-email').fill('a@b.c');
  await guest.locator('#acct-password').fill('short');
  await guest.locator('#btn-register').click();
  assert.equal(await text(guest, '#acct-tip'), '密码至少 8 位（它同时用于加密数据）');
  const asked = (await invoked(guest, 'cloud_fetch')).map((c) => c.args.url);
  assert.deepEqual(asked.filter((url) => !url.endsWith('/api/v1/track')), [], 'nothing but usage reports');
  await guest.assertClean();

  const user = await harness.open(t, {storage: {ql_auth: AUTH}, replies: {cloud_fetch: {value: PLAN}}});
  await user.evaluate(() => switchView('account'));
  assert.equal(await shown(user, 'acct-user'), true);
  assert.equal(await text(user, '#acct-user-email'), 'alice.wonder@example.com');
  assert.equal(await text(user, '#btn-account .account-label'), 'alice…');
  assert.equal(await text(user, '#btn-account .account-avatar'), 'A');
  assert.equal(await user.locator('#btn-account').getAttribute('title'), '已登录 alice.wonder@example.com，点击管理账号与同步');
  await user.waitForFunction(() => document.getElementById('plan-name').textContent === 'pro');
  assert.equal(await text(user, '#plan-end'), '永久有效');
  assert.equal(await text(user, '#plan-quota'), '今日 AI 翻译额度：无限制 (本月 9/30 次)');
  assert.equal(await text(user, '#acct-sync-line'), '尚未同步，点击「立即同步」');
  const [plan] = await invoked(user, 'cloud_fetch');
  assert.deepEqual(plan.args, {url: 'https://api.quorlin.app/api/v1/user/plan', method: 'GET', token: 'tok-1', body: null});
  await user.assertClean();
});

// Usage reports go out for every user, logged in or not, never with a token, each kind at most
// once per its period: the launch once a page start, a translation, a screenshot shown.
test('a guest sends the usage reports too, without a token, each kind once per its period', async (t) => {
  const page = await harness.open(t, {storage: {ql_settings: {syncBase: 'https://api.quorlin.app/'}},
    replies: {net_translate: {value: {text: '你好', detected: 'en', engine: '免费翻译'}}}});
  const reports = async () => (await invoked(page, 'cloud_fetch')).map((c) => c.args)
      .filter((c) => c.url.endsWith('/api/v1/track'));
  await page.waitForFunction(() => window.__stub.invoked('cloud_fetch').length === 1);
  for (const words of ['hello', 'hello again']) {
    await page.locator('#source-text').fill(words);
    await page.locator('#btn-go').click();
    await page.waitForFunction((w) => window.__stub.invoked('net_translate').some((c) => c.args.text === w), words);
    await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  }
  await page.evaluate(() => window.__stub.emit('shot-pending', {msg: '正在识别截图文字…', image: null}));
  await page.evaluate(() => window.__stub.emit('shot-pending', {msg: '正在识别截图文字…', image: null}));
  await page.waitForFunction(() => window.__stub.invoked('cloud_fetch').length >= 3);
  const report = (kind) => ({url: 'https://api.quorlin.app/api/v1/track', method: 'POST', token: null, body: {kind}});
  assert.deepEqual(await reports(), [report('app_launch'), report('app_translate'), report('app_ocr')]);
  const stamps = await page.evaluate(() => ['qlTrackDay', 'qlTrackTranslateHr', 'qlTrackOcrHr']
      .map((k) => Number(localStorage.getItem(k)) > 0));
  assert.deepEqual(stamps, [true, true, true]);
  assert.equal(await page.evaluate(() => localStorage.getItem('ql_auth')), null);
  await page.assertClean();
});

test('a required update shows without a way to close it', async (t) => {
  const page = await harness.open(t, {replies: {check_app_update: {value: {appVersion: '2.1.0', forceUpdate: false, minAppVersion: '2.0.2'}}}});
  await page.waitForFunction(() => !document.getElementById('update-dialog').hidden, null, {timeout: 15000});
  assert.equal(await text(page, '#update-badge'), '必须更新');
  assert.equal(await shown(page, 'update-close'), false);
  assert.equal(await shown(page, 'update-later'), false);
  assert.equal(await text(page, '#update-notes'), '1. 修复已知问题并提升翻译性能\n2. 优化连接与多设备同步稳定性');
  // The built-in vendor address goes as null, so the shell asks the base it is configured with.
  assert.deepEqual((await invoked(page, 'check_app_update'))[0].args, {base: null});
  await page.locator('#update-download').click();
  await page.waitForFunction(() => window.__stub.calls.some((c) => c.cmd === 'open_url'));
  assert.deepEqual((await invoked(page, 'open_url'))[0].args, {url: 'https://quorlin.app/download'});
  assert.equal(await shown(page, 'update-dialog'), true, 'the dialog stays open');
  await page.assertClean();
});

test('an optional update, once dismissed, stays quiet for automatic checks; a manual check shows it again', async (t) => {
  const page = await harness.open(t, {replies: {check_app_update: {value: {version: 'v2.0.2'}}}});
  await page.waitForFunction(() => !document.getElementById('update-dialog').hidden, null, {timeout: 15000});
  assert.equal(await text(page, '#update-badge'), '建议更新');
  await page.locator('#update-later').click();
  assert.equal(await shown(page, 'update-dialog'), false);
  await page.reload();
  await page.waitForFunction(() => window.__stub.calls.filter((c) => c.cmd === 'check_app_update').length >= 1, null, {timeout: 15000});
  // The stub answered at once: one turn of the page's task queue lets the answer be handled.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  assert.equal(await shown(page, 'update-dialog'), false, 'dismissed in this run');
  await page.evaluate(() => QuorlinMain.checkAppUpdate(true));
  assert.equal(await shown(page, 'update-dialog'), true);
  await page.assertClean();
});

test('the update dialog takes the focus, closes on Esc when optional, and downloads the Linux build', async (t) => {
  const downloads = {windows: 'https://dl.example/setup.exe', macos: 'https://dl.example/app.dmg', linux: 'https://dl.example/quorlin.deb'};
  const page = await harness.open(t, {replies: {check_app_update: {value: {version: '2.0.2', downloads}}}});
  await page.locator('#source-text').focus();
  await page.waitForFunction(() => !document.getElementById('update-dialog').hidden, null, {timeout: 15000});
  assert.equal(await page.evaluate(() => document.activeElement.id), 'update-close');
  await page.locator('#update-download').click();
  await page.waitForFunction(() => window.__stub.calls.some((c) => c.cmd === 'open_url'));
  assert.deepEqual((await invoked(page, 'open_url')).map((c) => c.args.url), ['https://dl.example/quorlin.deb']);
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'update-dialog'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'source-text', 'the focus goes back');
  await page.assertClean();

  const forced = await harness.open(t, {replies: {check_app_update: {value: {version: '2.0.2', forceUpdate: true,
    downloads: {windows: 'https://dl.example/setup.exe', macos: 'https://dl.example/app.dmg'}}}}});
  await forced.waitForFunction(() => !document.getElementById('update-dialog').hidden, null, {timeout: 15000});
  assert.equal(await forced.evaluate(() => document.activeElement.id), 'update-download');
  await forced.keyboard.press('Escape');
  assert.equal(await shown(forced, 'update-dialog'), true, 'a required update cannot be dismissed');
  await forced.keyboard.press('Enter');
  await forced.waitForFunction(() => window.__stub.calls.some((c) => c.cmd === 'open_url'));
  assert.deepEqual((await invoked(forced, 'open_url')).map((c) => c.args.url), ['https://quorlin.app/download']);
  await forced.assertClean();
});

test('the AI engine without an own key uses the vendor AI with the login, then reloads the plan', async (t) => {
  const reply = {ok: true, text: '官方译文', channel: 'gpt', quota: {daily_limit: 10, today_used: 1}};
  const page = await harness.open(t, {storage: {ql_auth: AUTH, ql_settings: {openaiKey: '', syncBase: 'https://api.quorlin.app/'}},
    replies: {cloud_fetch: {value: reply}}});
  await page.locator('#source-text').fill('hello');
  await page.getByRole('button', {name: 'AI 翻译'}).click();
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('output').textContent === '官方译文');
  assert.match(await text(page, '#meta'), /官方 AI · gpt/);
  await page.waitForFunction(() => window.__stub.calls.filter((c) => c.cmd === 'cloud_fetch').length >= 5);
  const all = (await invoked(page, 'cloud_fetch')).map((c) => c.args);
  // Usage reports (launch, then the translation) go without the token.
  const reports = all.filter((c) => c.url.endsWith('/track'));
  assert.deepEqual(reports, [
    {url: 'https://api.quorlin.app/api/v1/track', method: 'POST', token: null, body: {kind: 'app_launch'}},
    {url: 'https://api.quorlin.app/api/v1/track', method: 'POST', token: null, body: {kind: 'app_translate'}},
  ]);
  const calls = all.filter((c) => !c.url.endsWith('/track'));
  assert.deepEqual(calls.map((c) => [c.url, c.method, c.token]), [
    ['https://api.quorlin.app/api/v1/user/plan', 'GET', 'tok-1'],
    ['https://api.quorlin.app/api/v1/translate/ai', 'POST', 'tok-1'],
    ['https://api.quorlin.app/api/v1/user/plan', 'GET', 'tok-1'],
  ]);
  assert.deepEqual(calls[1].body, {text: 'hello', source_lang: 'auto', target_lang: 'zh-CN', profile: 'general', glossary: []});
  await page.assertClean();
});

test('a first sync that fails after a good login says why on the sync line, where the user looks', async (t) => {
  const page = await harness.open(t, {replies: {cloud_fetch: 'hold'}});
  await page.evaluate(() => switchView('account'));
  await page.locator('#acct-email').fill('a@b.c');
  await page.locator('#acct-password').fill('password-1');
  await page.locator('#btn-login').click();
  // Every cloud call is held here: the n-th one is answered by its address.
  const callTo = async (path) => (await invoked(page, 'cloud_fetch')).findIndex((c) => c.args.url.endsWith(path));
  await page.waitForFunction(() => window.__stub.invoked('cloud_fetch').some((c) => c.args.url.endsWith('/api/auth/login')));
  await settle(page, await callTo('/api/auth/login'), {value: {ok: true, token: 'tok-1', userId: 'u1'}}, 'cloud_fetch');
  // The login is stored and its form hidden; the pull brings a blob that does not decrypt.
  await page.waitForFunction(() => window.__stub.invoked('cloud_fetch').some((c) => c.args.url.endsWith('/api/sync/pull')));
  await settle(page, await callTo('/api/sync/pull'), {value: {ok: true, blob: {iv: 'AAAA', data: 'AAAA', salt: 'AAAA'}}},
      'cloud_fetch');
  await page.waitForFunction(() => document.getElementById('acct-sync-line').textContent.startsWith('同步失败'));
  assert.equal(await text(page, '#acct-sync-line'), '同步失败：云端数据解密失败（密码不一致或数据损坏）');
  assert.equal(await shown(page, 'acct-guest'), false);
  assert.equal(await shown(page, 'acct-user'), true);
  await page.assertClean();
});
