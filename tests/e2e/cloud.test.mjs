// The vendor cloud in the real program under Xvfb, against a loopback https stand-in of the
// vendor API whose certificate comes from a test CA made for the run (trusted through QL_CA_BUNDLE;
// certificate checks stay on): register, log in, favourites synced end-to-end encrypted to a
// second profile, a wrong key, the password's whereabouts, the proxy's refusals and the
// update dialog. With QL_SCREENSHOT_DIR set, the views are left there as screenshots.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:https';
import {readFileSync} from 'node:fs';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {filesUnder} from './lib/files.mjs';
import {makeCertificates} from './lib/certs.mjs';

const PASSWORD = 'Pa55-word-e2e-%-unique';
const TOKEN = 'tok-tester@example.com';

// The vendor API as the program relies on it; every request is logged whole.
async function startVendor(t, certs) {
  const state = {log: [], accounts: new Map(), blobs: new Map(), version: {appVersion: '2.0.1'}};
  const other = createServer({key: certs.key, cert: certs.cert}, (req, res) => {
    state.log.push({host: 'other', path: req.url});
    res.end('{"ok":true}');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const server = createServer({key: certs.key, cert: certs.cert}, (req, res) => {
    let raw = '';
    req.on('data', (c) => { raw += c; });
    req.on('end', () => {
      const path = new URL(req.url, 'https://localhost').pathname;
      state.log.push({path, method: req.method, headers: req.headers, raw});
      const body = raw ? JSON.parse(raw) : {};
      const reply = (value, status = 200) => {
        res.statusCode = status;
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify(value));
      };
      const who = String(body.email || '').trim().toLowerCase();
      switch (path) {
        case '/api/auth/register':
          state.accounts.set(who, body.password);
          return reply({ok: true, token: 'tok-' + who, userId: 'u-' + who});
        case '/api/auth/login':
          if (state.accounts.get(who) !== body.password) return reply({ok: false, message: '邮箱或密码错误'});
          return reply({ok: true, token: 'tok-' + who, userId: 'u-' + who});
        case '/api/sync/pull':
          return reply({ok: true, blob: state.blobs.get(body.token) ?? null});
        case '/api/sync/push':
          state.blobs.set(body.token, body.blob);
          return reply({ok: true});
        case '/api/v1/user/plan':
          if (!/^Bearer tok-/.test(req.headers.authorization || '')) return reply({error: '未登录'}, 401);
          return reply({user: {tier: 'pro', tier_expire_at: '2027-06-30T00:00:00Z', is_expired: false}, plan: {name: '专业版'},
            quota: {daily_limit: 100, today_used: 7, monthly_limit: 2000, month_used: 123}});
        case '/api/v1/track':
          return reply({ok: true});
        case '/api/v1/public/app/version':
          return reply(state.version);
        case '/api/redirect':
          res.statusCode = 307;
          res.setHeader('Location', `https://127.0.0.1:${other.address().port}/api/auth/login`);
          return res.end();
        case '/api/big':
          res.setHeader('Content-Type', 'application/json');
          return res.end('{"ok":true,"pad":"' + 'x'.repeat(9 << 20) + '"}');
        case '/translate_a/single': {
          const q = new URL(req.url, 'https://localhost').searchParams.get('q');
          return reply([[['译:' + q, q, null, null]], null, 'en']);
        }
        default:
          return reply({ok: false, message: 'no such route'}, 404);
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => { server.close(); other.close(); });
  state.base = `https://localhost:${server.address().port}`;
  state.env = {QL_BASE_VENDOR: state.base, QL_BASE_GOOGLE: state.base, QL_BASE_YOUDAO: state.base,
    QL_CA_BUNDLE: certs.ca, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost'};
  return state;
}

async function startProfile(t, vendor) {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session, {env: vendor.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  await app.eval('main', "switchView('account')");
  return {session, app};
}

const page = (app, expression) => app.eval('main', expression);
const text = (app, id) => page(app, `document.getElementById('${id}').textContent`);
const setField = (app, id, value) =>
  page(app, `(() => { const f = document.getElementById('${id}'); f.value = ${JSON.stringify(value)}; return true; })()`);
const click = (app, id) => page(app, `(document.getElementById('${id}').click(), true)`);
const favSources = (app) => page(app, "JSON.stringify(JSON.parse(localStorage.getItem('ql_favs') || '[]').map((f) => f.src))");

async function logIn(app, vendor, kind, email, password) {
  await setField(app, 'acct-base', vendor.base);
  await setField(app, 'acct-email', email);
  await setField(app, 'acct-password', password);
  await click(app, kind === 'register' ? 'btn-register' : 'btn-login');
}

// Translates text through the stand-in engine and keeps it as a favourite.
async function addFavourite(app, source) {
  await page(app, "switchView('translate')");
  await setField(app, 'source-text', source);
  await page(app, 'doTranslate()');
  await waitFor('the translation', async () => (await text(app, 'output')) === '译:' + source);
  await click(app, 'btn-fav');
  await page(app, "switchView('account')");
}

test('register, sync, a second profile pulls and decrypts; the password stays where it belongs', async (t) => {
  const certs = makeCertificates();
  t.after(certs.cleanup);
  const vendor = await startVendor(t, certs);
  const first = await startProfile(t, vendor);
  await first.session.screenshot('cloud-account-logged-out');
  assert.equal(await page(first.app, "document.getElementById('acct-user').hidden"), true);

  await addFavourite(first.app, 'hello cloud');
  await logIn(first.app, vendor, 'register', 'Tester@Example.com', PASSWORD);
  await waitFor('the first sync', async () => (await text(first.app, 'acct-sync-line')) === '✓ 已完成首次同步');
  await waitFor('the plan panel', async () => (await text(first.app, 'plan-name')) === '专业版');
  assert.equal(await text(first.app, 'plan-end'), '有效期至 2027-06-30');
  assert.equal(await text(first.app, 'plan-quota'), '今日 AI 翻译额度：7/100 次 (本月 123/2000 次)');
  assert.equal(await page(first.app, "document.querySelector('#btn-account .account-label').textContent"), 'Teste…');
  assert.equal(await page(first.app, "document.getElementById('acct-password').value"), '');
  await first.session.screenshot('cloud-account-logged-in');

  // A second favourite reaches the cloud by the auto-sync, 3 s after the write.
  const pushes = () => vendor.log.filter((r) => r.path === '/api/sync/push').length;
  const before = pushes();
  await addFavourite(first.app, 'second one');
  await waitFor('the auto-sync', () => pushes() === before + 1, 20000);
  await waitFor('its result line', async () => (await text(first.app, 'acct-sync-line')).includes('云端收藏 2 条'));
  const blob = vendor.blobs.get(TOKEN);
  assert.ok(blob && !blob.includes('hello') && !Buffer.from(blob, 'base64').toString('latin1').includes('hello'));

  const second = await startProfile(t, vendor);
  await logIn(second.app, vendor, 'login', 'tester@example.com', PASSWORD);
  await waitFor('the second profile sync', async () => (await text(second.app, 'acct-sync-line')) === '✓ 已完成首次同步');
  assert.deepEqual(JSON.parse(await favSources(second.app)), ['second one', 'hello cloud']);

  // Where the password went: the login requests only, and nowhere on disk or in any log.
  const carrying = vendor.log.filter((r) => JSON.stringify(r).includes(PASSWORD)).map((r) => r.path);
  assert.deepEqual(carrying, ['/api/auth/register', '/api/auth/login']);
  for (const {session, app} of [first, second]) {
    assert.ok(!session.debugLog().includes(PASSWORD), 'debug log');
    assert.ok(!app.stderr.includes(PASSWORD) && !app.stdout.includes(PASSWORD), 'program output');
    assert.ok(!session.debugLog().includes(TOKEN), 'no token in the debug log');
    for (const file of filesUnder(session.dir)) {
      const bytes = readFileSync(file);
      assert.ok(!bytes.includes(PASSWORD) && !bytes.includes(Buffer.from(PASSWORD, 'utf16le')), 'password in ' + file);
      // The token is kept, but sealed: never in clear.
      assert.ok(!bytes.includes(TOKEN) && !bytes.includes(Buffer.from(TOKEN, 'utf16le')), 'token in ' + file);
    }
  }
  // Log out: nothing sent, favourites kept. Each profile's page asks for the version once, on a
  // timer from its start; on a busy machine the second one's could land after the logout.
  const versionChecks = () => vendor.log.filter((r) => r.path === '/api/v1/public/app/version').length;
  await waitFor('both profiles\' update checks', () => versionChecks() >= 2, 30000);
  // The first profile's report and plan after its second translation may still be on their
  // way on a busy machine: the logout's count starts once the vendor has heard nothing for
  // a while.
  let heard = vendor.log.length, quietSince = Date.now();
  await waitFor('the vendor to go quiet', () => {
    if (vendor.log.length !== heard) [heard, quietSince] = [vendor.log.length, Date.now()];
    return Date.now() - quietSince >= 1500;
  }, 30000);
  const sent = vendor.log.length;
  await click(second.app, 'btn-logout');
  // The logout is said once the storage file no longer holds the login.
  await waitFor('the logout said', async () => /退出登录/.test(await text(second.app, 'acct-tip')));
  assert.equal(await text(second.app, 'acct-tip'), '已退出登录（本机数据保留）');
  assert.equal(await page(second.app, "document.getElementById('acct-guest').hidden"), false);
  assert.deepEqual(JSON.parse(await favSources(second.app)), ['second one', 'hello cloud']);
  assert.deepEqual(vendor.log.slice(sent).map((r) => r.path), []);
});

test('a blob under another key fails the sync and leaves the local favourites and the cloud untouched', async (t) => {
  const certs = makeCertificates();
  t.after(certs.cleanup);
  const vendor = await startVendor(t, certs);
  const first = await startProfile(t, vendor);
  await addFavourite(first.app, 'theirs');
  await logIn(first.app, vendor, 'register', 'shared@example.com', PASSWORD);
  await waitFor('the first sync', async () => (await text(first.app, 'acct-sync-line')) === '✓ 已完成首次同步');
  const stored = vendor.blobs.get('tok-shared@example.com');

  // The server now accepts another password for the account: the key derived from it cannot
  // open the stored blob.
  vendor.accounts.set('shared@example.com', 'another-password');
  const second = await startProfile(t, vendor);
  await addFavourite(second.app, 'mine');
  const pushes = vendor.log.filter((r) => r.path === '/api/sync/push').length;
  await logIn(second.app, vendor, 'login', 'shared@example.com', 'another-password');
  // The login form is hidden once the login holds: the first sync's failure is on the sync line.
  await waitFor('the failure', async () =>
    (await text(second.app, 'acct-sync-line')) === '同步失败：云端数据解密失败（密码不一致或数据损坏）');
  assert.deepEqual(JSON.parse(await favSources(second.app)), ['mine']);
  assert.equal(vendor.blobs.get('tok-shared@example.com'), stored);
  assert.equal(vendor.log.filter((r) => r.path === '/api/sync/push').length, pushes);
});

test('the proxy refuses other hosts, plain http, redirects and oversized replies', async (t) => {
  const certs = makeCertificates();
  t.after(certs.cleanup);
  const vendor = await startVendor(t, certs);
  const {app} = await startProfile(t, vendor);
  const refusal = (url, opts = {}) => page(app,
    `window.quorlin.cloudFetch(${JSON.stringify(url)}, ${JSON.stringify(opts)}).then((v) => 'resolved ' + JSON.stringify(v), (e) => String(e && e.message || e))`);
  const port = new URL(vendor.base).port;
  const count = vendor.log.length;
  assert.equal(await refusal(`http://localhost:${port}/api/v1/track`), '云端代理仅允许访问 Quorlin 官方 API');
  assert.equal(await refusal(`https://127.0.0.1:${port}/api/v1/track`), '云端代理仅允许访问 Quorlin 官方 API');
  assert.equal(await refusal(`https://u:p@localhost:${port}/x`), '云端请求地址不得包含认证信息');
  assert.equal(await refusal(`${vendor.base}/x`, {method: 'PUT'}), '云端代理仅支持 GET/POST');
  assert.equal(vendor.log.length, count, 'nothing sent for a refusal');

  assert.equal(await refusal(`${vendor.base}/api/redirect`, {method: 'POST', body: {email: 'a', password: 'b'}}), '服务端返回 HTTP 307');
  assert.equal(vendor.log.filter((r) => r.host === 'other').length, 0, 'the redirect was not followed');
  assert.equal(await refusal(`${vendor.base}/api/big`), '云端回复超过 8 MiB 上限，已拒绝');
  assert.equal(await refusal(`${vendor.base}/api/v1/track`, {method: 'post', body: {kind: 'x'}}), 'resolved {"ok":true}');
  assert.equal(vendor.log.at(-1).method, 'POST');
});

test('a newer published version shows the update dialog in the main window', async (t) => {
  const certs = makeCertificates();
  t.after(certs.cleanup);
  const vendor = await startVendor(t, certs);
  vendor.version = {appVersion: '2.0.2', forceUpdate: false, changelog: '1. 新的截图翻译\n2. 更快的同步',
    downloads: {windows: 'https://quorlin.app/dl/win', macos: 'https://quorlin.app/dl/mac'}};
  const {session, app} = await startProfile(t, vendor);
  await waitFor('the update dialog', () => page(app, "!document.getElementById('update-dialog').hidden"));
  assert.equal(await text(app, 'update-current'), 'v2.0.1');
  assert.equal(await text(app, 'update-latest'), 'v2.0.2');
  assert.equal(await text(app, 'update-badge'), '建议更新');
  assert.equal(await text(app, 'update-notes'), '1. 新的截图翻译\n2. 更快的同步');
  assert.equal(await page(app, "document.getElementById('update-later').hidden"), false);
  await session.screenshot('cloud-update-dialog');
  await click(app, 'update-later');
  assert.equal(await page(app, "document.getElementById('update-dialog').hidden"), true);
  assert.equal(await page(app, "sessionStorage.getItem('ql_app_dismiss_ver')"), '2.0.2');
});
