// The cloud parts of the main page that run without a page: the sync's cryptography against
// known answers made by an independent implementation (fixtures/make_sync_vectors.py), the
// merge, the account's flows against a stand-in cloud, the plan panel, usage-report throttles
// and the version comparison.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {readFileSync} from 'node:fs';
import {webcrypto} from 'node:crypto';

const require = createRequire(import.meta.url);
const syncCrypto = require('../../ui/main/sync_crypto.js');
const merge = require('../../ui/main/sync_merge.js');
const accountService = require('../../ui/main/account_service.js');
const plan = require('../../ui/main/plan.js');
const usage = require('../../ui/main/usage.js');
const updateCheck = require('../../ui/main/update_check.js');
const {createStore} = require('../../ui/store.js');
const records = require('../../ui/main/records.js');

const vectors = JSON.parse(readFileSync(new URL('./fixtures/sync_vectors.json', import.meta.url)));
const hex = (text) => Uint8Array.from(text.match(/../g).map((b) => parseInt(b, 16)));
const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

test('the salt, the key and the blob match the independent implementation', async () => {
  for (const v of vectors) {
    const crypto = syncCrypto.createSyncCrypto(webcrypto, () => hex(v.ivHex));
    assert.equal(toHex(await crypto.saltFor(v.email)), v.saltHex, v.email);
    const key = await crypto.deriveKeyFor(v.email, v.password);
    assert.equal(syncCrypto.toBase64(key), v.keyBase64, v.email);
    assert.equal(await crypto.encryptPayload(key, JSON.parse(v.payloadText)), v.blob);
    assert.deepEqual(await crypto.decryptPayload(key, v.blob), JSON.parse(v.payloadText));
  }
});

test('the same address in other letter case and blanks derives the same key; the password is not trimmed', async () => {
  const crypto = syncCrypto.createSyncCrypto(webcrypto);
  const v = vectors[0];
  const same = await crypto.deriveKeyFor('alice@example.com', v.password);
  assert.equal(syncCrypto.toBase64(same), v.keyBase64);
  const trimmed = await crypto.deriveKeyFor(v.email, v.password + ' ');
  assert.notEqual(syncCrypto.toBase64(trimmed), v.keyBase64);
});

test('a blob under another key, altered or cut short does not decrypt', async () => {
  const crypto = syncCrypto.createSyncCrypto(webcrypto);
  const v = vectors[0];
  const key = syncCrypto.fromBase64(v.keyBase64);
  const other = syncCrypto.fromBase64(vectors[1].keyBase64);
  const bytes = syncCrypto.fromBase64(v.blob);
  bytes[20] ^= 1;
  for (const [k, blob] of [[other, v.blob], [key, syncCrypto.toBase64(bytes)], [key, 'AAAA'], [key, 'not base64!']]) {
    await assert.rejects(crypto.decryptPayload(k, blob));
  }
  // Fresh IVs: the same payload never gives the same blob twice.
  const payload = {wordbook: [], savedAt: 1};
  assert.notEqual(await crypto.encryptPayload(key, payload), await crypto.encryptPayload(key, payload));
});

const e = (w, t, extra = {}) => Object.assign({w, t, dst: 'd-' + w, engine: 'free'}, extra);

test('merge rules', () => {
  const cases = [
    {name: 'newer remote wins', local: [e('a', 1)], remote: [e('a', 2, {dst: 'r'})], expect: [['a', 2, 'r']]},
    {name: 'newer local wins', local: [e('a', 3, {dst: 'l'})], remote: [e('a', 2)], expect: [['a', 3, 'l']]},
    {name: 'equal times: local wins', local: [e('a', 2, {dst: 'l'})], remote: [e('a', 2, {dst: 'r'})], expect: [['a', 2, 'l']]},
    {name: 'later remote duplicate replaces the earlier', local: [], remote: [e('a', 1, {dst: 'x'}), e('a', 1, {dst: 'y'})], expect: [['a', 1, 'y']]},
    {name: 'empty or missing w dropped', local: [e('', 5), {t: 9}], remote: [{w: '', t: 3}], expect: []},
    {name: 'newest first; equal times remote first, then new local',
      local: [e('l1', 5), e('l2', 7)], remote: [e('r1', 5), e('r2', 9)],
      expect: [['r2', 9, 'd-r2'], ['l2', 7, 'd-l2'], ['r1', 5, 'd-r1'], ['l1', 5, 'd-l1']]},
    {name: 'absent t counts 0', local: [{w: 'a', dst: 'l'}], remote: [{w: 'a', dst: 'r'}], expect: [['a', undefined, 'l']]},
  ];
  for (const c of cases) {
    const merged = merge.mergePayload({wordbook: c.local, savedAt: 0}, {wordbook: c.remote, savedAt: 0}, 10);
    assert.deepEqual(merged.wordbook.map((x) => [x.w, x.t, x.dst]), c.expect, c.name);
  }
});

test('150 local and 150 remote keep the 200 newest; savedAt is the largest of both and now', () => {
  const local = Array.from({length: 150}, (_, i) => e('l' + i, 2 * i));
  const remote = Array.from({length: 150}, (_, i) => e('r' + i, 2 * i + 1));
  const merged = merge.mergePayload({wordbook: local, savedAt: 500}, {wordbook: remote, savedAt: 900}, 700);
  assert.equal(merged.wordbook.length, 200);
  assert.equal(merged.wordbook[0].t, 299);
  assert.equal(merged.wordbook[199].t, 100);
  assert.equal(merged.savedAt, 900);
  assert.equal(merge.mergePayload({wordbook: [], savedAt: 5}, {wordbook: [], savedAt: 1}, 800).savedAt, 800);
});

test('favourites and entries map both ways; unknown remote members travel on', () => {
  assert.deepEqual(merge.favToEntry({src: 's', dst: 'd', engine: 'e', to: 'ja', time: 5}), {w: 's', t: 5, dst: 'd', engine: 'e'});
  assert.equal(JSON.stringify(merge.favToEntry({src: 's'})), '{"w":"s","t":0,"dst":"","engine":"free"}');
  assert.equal(JSON.stringify(merge.entryToFav({w: 's', x: 1})), '{"src":"s","dst":"","engine":"free","time":0}');
  const merged = merge.mergePayload({wordbook: [], savedAt: 0}, {wordbook: [e('a', 1, {note: 'kept'})], savedAt: 0}, 1);
  assert.equal(merged.wordbook[0].note, 'kept');
});

test('the blob of a pull reply in each of its forms; only absent or null says the server holds none', () => {
  const cases = [
    [{ok: true}, null], [{ok: true, blob: null}, null], [{ok: true, blob: 'QUJD'}, 'QUJD'],
    [{ok: true, blob: {blob: 'QUJD'}}, 'QUJD'], [{ok: true, blob: ' {"blob":"QUJD"} '}, 'QUJD'],
    [{ok: true, blob: {blob: null}}, null], [{ok: true, blob: '{"blob":null}'}, null],
  ];
  for (const [reply, blob] of cases) assert.equal(merge.blobOf(reply), blob, JSON.stringify(reply));
  const unreadable = [
    {ok: true, blob: '{broken'}, {ok: true, blob: '{}'}, {ok: true, blob: ' {"data":"QUJD"}'},
    {ok: true, blob: {}}, {ok: true, blob: {data: 'QUJD'}}, {ok: true, blob: {blob: {blob: 'QUJD'}}},
    {ok: true, blob: '{"blob":5}'}, {ok: true, blob: ''}, {ok: true, blob: 5}, {ok: true, blob: true},
    {ok: true, blob: ['QUJD']},
  ];
  for (const reply of unreadable) assert.throws(() => merge.blobOf(reply), JSON.stringify(reply));
  for (const payload of [null, 'text', [], {wordbook: 'a'}, {wordbook: {}}]) {
    assert.throws(() => merge.remotePayload(payload), JSON.stringify(payload));
  }
  assert.deepEqual(merge.remotePayload({savedAt: 2}), {wordbook: [], savedAt: 2});
  assert.deepEqual(merge.remotePayload({wordbook: [e('a', 1)], savedAt: 3, settings: {openaiKey: 'k'}}),
    {wordbook: [e('a', 1)], savedAt: 3});
});

// A stand-in cloud: accounts by address, one stored blob each; every request is logged.
function fakeCloud() {
  const log = [];
  const blobs = new Map();
  const accounts = new Map();
  const cloud = {
    log, blobs, accounts, fail: null,
    async fetch(url, opts) {
      log.push({url, opts: JSON.parse(JSON.stringify(opts))});
      if (cloud.fail) throw cloud.fail;
      const path = new URL(url).pathname;
      const body = opts.body || {};
      if (path === '/api/auth/register' || path === '/api/auth/login') {
        const who = body.email.toLowerCase();
        if (path.endsWith('register')) accounts.set(who, body.password);
        if (accounts.get(who) !== body.password) return {ok: false, message: '邮箱或密码错误'};
        return {ok: true, token: 'tok-' + who, userId: 'u1'};
      }
      if (path === '/api/sync/pull') return {ok: true, blob: blobs.get(body.token) ?? null};
      if (path === '/api/sync/push') {
        blobs.set(body.token, body.blob);
        return {ok: true};
      }
      return {ok: false};
    },
  };
  return cloud;
}

function memoryStore() {
  const map = new Map();
  const storage = {getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k)};
  return {map, store: createStore({storage, desktop: false, sealer: null})};
}

function device(cloud, favs = []) {
  const {map, store} = memoryStore();
  const settings = {syncBase: 'https://api.quorlin.app'};
  let list = favs.slice();
  const timers = [];
  const lines = [];
  const service = accountService.createAccountService({
    store, cloudFetch: cloud.fetch, syncCrypto: syncCrypto.createSyncCrypto(webcrypto),
    base64: {encode: syncCrypto.toBase64, decode: syncCrypto.fromBase64}, merge,
    settings: {get: () => settings, save: (members) => store.write('ql_settings', Object.assign(settings, members))},
    favs: {update: async (make) => { list = make(list.slice()); return list; }},
    vendorBase: 'https://api.quorlin.app', now: () => 1000, formatNow: () => 'NOW',
    setTimer: (fn, ms) => timers.push({fn, ms, cancelled: false}) - 1,
    clearTimer: (id) => { timers[id].cancelled = true; },
    onAutoSyncLine: (t) => lines.push(t),
  });
  return {service, map, settings, timers, lines, favs: () => list};
}

const BASE = 'https://api.quorlin.app';
const fav = (src, time) => ({src, dst: 'd-' + src, engine: 'free', to: 'zh-CN', time});

test('register, sync, and a second device logs in and pulls the favourite', async () => {
  const cloud = fakeCloud();
  const first = device(cloud, [fav('hello', 5)]);
  await first.service.logIn('register', ' Me@Example.com ', 'password-1', BASE);
  const auth = JSON.parse(first.map.get('ql_auth'));
  assert.deepEqual(Object.keys(auth), ['token', 'userId', 'email', 'loginAt', 'encKey']);
  assert.equal(auth.email, 'Me@Example.com');
  assert.equal(await first.service.syncNow(BASE), '上次同步：NOW · 云端收藏 1 条');
  const pushed = cloud.log.at(-1).opts.body;
  assert.deepEqual(Object.keys(pushed), ['token', 'blob', 'updatedAt']);
  assert.ok(!JSON.stringify(cloud.blobs.get('tok-me@example.com')).includes('hello'), 'the server sees ciphertext only');

  const second = device(cloud);
  await second.service.logIn('login', 'me@example.com ', 'password-1', BASE);
  assert.equal(await second.service.syncNow(BASE), '上次同步：NOW · 云端收藏 1 条');
  assert.deepEqual(second.favs(), [{src: 'hello', dst: 'd-hello', engine: 'free', time: 5}]);
  // The password went out in the login requests only.
  const carrying = cloud.log.filter((r) => JSON.stringify(r).includes('password-1'));
  assert.deepEqual(carrying.map((r) => new URL(r.url).pathname), ['/api/auth/register', '/api/auth/login']);
});

test('a wrong password (another key) fails the sync and leaves the favourites and the cloud alone', async () => {
  const cloud = fakeCloud();
  const first = device(cloud, [fav('a', 1)]);
  await first.service.logIn('register', 'x@y.z', 'password-1', BASE);
  await first.service.syncNow(BASE);
  const stored = cloud.blobs.get('tok-x@y.z');
  // The same account under a changed password on the server: logs in, derives another key.
  cloud.accounts.set('x@y.z', 'password-2');
  const second = device(cloud, [fav('mine', 9)]);
  await second.service.logIn('login', 'x@y.z', 'password-2', BASE);
  const before = cloud.log.length;
  await assert.rejects(second.service.syncNow(BASE), {message: accountService.DECRYPT_FAILED});
  assert.deepEqual(second.favs(), [fav('mine', 9)]);
  assert.equal(cloud.blobs.get('tok-x@y.z'), stored);
  assert.equal(cloud.log.length, before + 1, 'nothing pushed');
});

test('a pull reply whose blob cannot be read fails the sync, pushes nothing and keeps the favourites', async () => {
  const odd = [{}, '{"data":"x"}', '{not json', '', 7, {blob: {}}];
  for (const stored of odd) {
    const cloud = fakeCloud();
    const d = device(cloud, [fav('mine', 9)]);
    await d.service.logIn('register', 'odd@y.z', 'password-1', BASE);
    cloud.blobs.set('tok-odd@y.z', stored);
    const before = cloud.log.length;
    await assert.rejects(d.service.syncNow(BASE), {message: accountService.DECRYPT_FAILED}, JSON.stringify(stored));
    assert.equal(cloud.log.length, before + 1, 'only the pull was sent');
    assert.deepEqual(cloud.blobs.get('tok-odd@y.z'), stored);
    assert.deepEqual(d.favs(), [fav('mine', 9)]);
    assert.equal(d.settings.savedAt, undefined, 'no merge stamp');
  }
  // A decrypted payload whose wordbook is no list is no payload either.
  const cloud = fakeCloud();
  const d = device(cloud, [fav('mine', 9)]);
  await d.service.logIn('register', 'list@y.z', 'password-1', BASE);
  const crypto = syncCrypto.createSyncCrypto(webcrypto);
  const key = await crypto.deriveKeyFor('list@y.z', 'password-1');
  cloud.blobs.set('tok-list@y.z', await crypto.encryptPayload(key, {wordbook: {w: 'a'}, savedAt: 1}));
  await assert.rejects(d.service.syncNow(BASE), {message: accountService.DECRYPT_FAILED});
  assert.deepEqual(d.favs(), [fav('mine', 9)]);
});

test('a sync merges with the favourites stored when it writes, whichever window added them', async () => {
  const cloud = fakeCloud();
  const {map, store} = memoryStore();
  // Two windows' copies over one storage: the main window syncs, the quick window adds.
  const mainFavs = records.createRecordList(store, 'ql_favs');
  const quickFavs = records.createRecordList(store, 'ql_favs');
  mainFavs.add(fav('from-main', 1));
  const service = accountService.createAccountService({
    store, cloudFetch: async (url, opts) => {
      const reply = await cloud.fetch(url, opts);
      // The quick window adds a favourite while the pull is on its way.
      if (url.endsWith('/api/sync/pull')) quickFavs.add(fav('from-quick', 2));
      return reply;
    },
    syncCrypto: syncCrypto.createSyncCrypto(webcrypto),
    base64: {encode: syncCrypto.toBase64, decode: syncCrypto.fromBase64}, merge,
    settings: {get: () => store.read('ql_settings', {}), save: (members) => store.change('ql_settings', members)},
    favs: {update: (make) => mainFavs.update(make)},
    vendorBase: BASE, now: () => 1000, formatNow: () => 'NOW',
    setTimer: () => 0, clearTimer: () => {}, onAutoSyncLine: () => {},
  });
  await service.logIn('register', 'a@b.c', 'password-1', BASE);
  assert.equal(await service.syncNow(BASE), '上次同步：NOW · 云端收藏 2 条');
  assert.deepEqual(JSON.parse(map.get('ql_favs')).map((f) => f.src).sort(), ['from-main', 'from-quick']);
  assert.equal(JSON.parse(map.get('ql_settings')).syncBase, BASE, 'the login stored its address beside the stamp');
  assert.equal(JSON.parse(map.get('ql_settings')).savedAt, 1000);
});

test('login and sync failures give their texts', async () => {
  const cloud = fakeCloud();
  const d = device(cloud);
  await assert.rejects(d.service.syncNow(BASE), {message: '请先登录账号'});
  await assert.rejects(d.service.logIn('login', 'a@b.c', 'whatever1', BASE), {message: '邮箱或密码错误'});
  assert.equal(d.service.credentialProblem('register', 'a@b.c', 'short'), '密码至少 8 位（它同时用于加密数据）');
  assert.equal(d.service.credentialProblem('login', ' ', 'x'), '请填写邮箱和密码');
  assert.equal(d.service.credentialProblem('login', 'a@b.c', 'short'), null);
  cloud.fail = '云端代理仅允许访问 Quorlin 官方 API';
  await assert.rejects(d.service.logIn('login', 'a@b.c', 'whatever1', 'http://evil'), {message: cloud.fail});
  assert.equal(d.settings.syncBase, 'http://evil', 'the address is kept whatever the outcome');
});

test('three favourite writes within the delay send one sync, 3 s after the last; logout cancels and sends nothing', async () => {
  const cloud = fakeCloud();
  const d = device(cloud, [fav('a', 1)]);
  d.service.scheduleAutoSync(() => BASE);
  assert.equal(d.timers.length, 0, 'no login: no timer');
  await d.service.logIn('register', 'q@w.e', 'password-1', BASE);
  for (let i = 0; i < 3; i++) d.service.scheduleAutoSync(() => BASE);
  assert.deepEqual(d.timers.map((t) => [t.ms, t.cancelled]), [[3000, true], [3000, true], [3000, false]]);
  const before = cloud.log.length;
  await d.timers[2].fn();
  assert.equal(cloud.log.length, before + 2);
  assert.deepEqual(d.lines, ['上次同步：NOW · 云端收藏 1 条']);
  // One failure note per run of failures.
  cloud.fail = new Error('boom');
  d.service.scheduleAutoSync(() => BASE);
  await d.timers.at(-1).fn();
  d.service.scheduleAutoSync(() => BASE);
  await d.timers.at(-1).fn();
  assert.deepEqual(d.lines.slice(1), ['自动同步失败：boom（数据仍安全保存在本机，稍后可手动重试）']);
  cloud.fail = null;
  d.service.scheduleAutoSync(() => BASE);
  const sent = cloud.log.length;
  await d.service.logOut();
  assert.equal(d.timers.at(-1).cancelled, true);
  assert.equal(d.map.has('ql_auth'), false);
  assert.equal(cloud.log.length, sent);
  assert.deepEqual(d.favs(), [{src: 'a', dst: 'd-a', engine: 'free', time: 1}]);
});

test('the account address: the field trimmed, else the stored one, else the vendor; no trailing slashes', () => {
  const d = device(fakeCloud());
  assert.equal(d.service.accountBase('  https://self.host/// '), 'https://self.host');
  assert.equal(d.service.accountBase(''), 'https://api.quorlin.app');
  d.settings.syncBase = '';
  assert.equal(d.service.accountBase(' '), 'https://api.quorlin.app');
  assert.equal(accountService.accountName('abcdefg@x'), 'abcde…');
  assert.equal(accountService.accountName('@x'), '我的');
  assert.equal(accountService.accountName('ab@x'), 'ab');
});

test('plan display', () => {
  const cases = [
    [{}, null],
    [{user: {tier: 'pro', tier_expire_at: '2027-01-31T00:00:00Z', is_expired: false}, plan: {name: '专业版'},
      quota: {daily_limit: 50, today_used: 3, monthly_limit: 1000, month_used: 40}},
     {name: '专业版', end: {text: '有效期至 2027-01-31', color: '#5b6270'}, quota: '今日 AI 翻译额度：3/50 次 (本月 40/1000 次)'}],
    [{user: {tier: 'pro', tier_expire_at: '2026-01-31', is_expired: true}, quota: {daily_limit: 0, today_used: 3, monthly_limit: 0, month_used: 1}},
     {name: 'pro', end: {text: '已于 2026-01-31 到期', color: '#d64545'}, quota: '今日 AI 翻译额度：无限制'}],
    [{user: {}}, {name: '免费版', end: {text: '永久有效', color: '#5b6270'}, quota: null}],
  ];
  for (const [reply, shown] of cases) assert.deepEqual(plan.planDisplay(reply), shown, JSON.stringify(reply));
});

test('usage-report throttles', () => {
  const {launch, translate} = usage.KINDS;
  const T = 1765000000000;
  const cases = [
    {name: 'first launch', stamp: null, now: T, kind: launch, sent: true},
    {name: 'launch within 20 h', stamp: String(T), now: T + 71999999, kind: launch, sent: false},
    {name: 'launch 20 h later', stamp: String(T), now: T + 72000000, kind: launch, sent: true},
    {name: 'stamp not a number', stamp: 'x', now: T, kind: translate, sent: true},
    {name: 'translate within the hour', stamp: String(T), now: T + 3599999, kind: translate, sent: false},
    {name: 'translate an hour later', stamp: String(T), now: T + 3600000, kind: translate, sent: true},
    {name: 'translate stamped by a clock 8 h ahead, put right since', stamp: String(T + 8 * 3600000), now: T, kind: translate, sent: true},
    {name: 'launch stamped by a clock 8 h ahead, put right since', stamp: String(T + 8 * 3600000), now: T, kind: launch, sent: true},
    {name: 'launch stamped a moment ago', stamp: String(T), now: T, kind: launch, sent: false},
    {name: 'logged out: sent all the same', stamp: null, now: T, kind: launch, sent: true, loggedOut: true},
  ];
  for (const c of cases) {
    const map = new Map(c.stamp === null ? [] : [[c.kind.key, c.stamp]]);
    const sent = [];
    const track = usage.createTracker({
      storage: {getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v)},
      cloudFetch: (url, opts) => { sent.push([url, opts]); return Promise.reject(new Error('offline')); },
      base: () => 'https://api.quorlin.app', now: () => c.now,
      ...(c.loggedOut ? {} : {loggedIn: () => true}),
    });
    assert.equal(track(c.kind.kind, c.kind.key, c.kind.ms), c.sent, c.name);
    assert.equal(sent.length, c.sent ? 1 : 0, c.name);
    if (c.sent) {
      assert.deepEqual(sent[0], ['https://api.quorlin.app/api/v1/track', {method: 'POST', body: {kind: c.kind.kind}}]);
      assert.equal(map.get(c.kind.key), String(c.now), 'stamped before sending');
    }
  }
});

test('version comparison', () => {
  const cases = [
    ['2.0.1', 'v2.0.2', true], ['2.0.1', '2.1', true], ['2.0.1', '2.0.1.0', false], ['2.0.1', '2.0.1-beta', false],
    ['2.0.1', '2.0.0', false], ['2.0.1', 'V3', true], ['2.0.1', '', false], ['', '3', false], ['2.0.1', 'x.y', false],
    ['2.0.1', '2.0.10', true], ['2.0.1', '10.0', true], ['1.9', '1.10', true],
  ];
  for (const [a, b, lower] of cases) assert.equal(updateCheck.isVersionLower(a, b), lower, a + ' < ' + b);
});

test('what a version document offers', () => {
  const cases = [
    [{appVersion: '2.0.2'}, {latest: '2.0.2', forced: false}],
    [{version: '2.0.2', appVersion: ''}, {latest: '2.0.2', forced: false}],
    [{appVersion: '2.0.2', forceUpdate: false, minAppVersion: '2.0.2'}, {latest: '2.0.2', forced: true}],
    [{appVersion: '2.0.3', forceUpdate: true}, {latest: '2.0.3', forced: true}],
    [{appVersion: '2.0.1'}, null], [{}, null], [null, null],
  ];
  for (const [doc, offer] of cases) {
    const got = updateCheck.updateOffer(doc);
    assert.deepEqual(got && {latest: got.latest, forced: got.forced}, offer, JSON.stringify(doc));
  }
  assert.equal(updateCheck.updateOffer({appVersion: '3'}).notes, '1. 修复已知问题并提升翻译性能\n2. 优化连接与多设备同步稳定性');
});

test('the download goes to the Linux build, else the download page, never another system\'s installer', () => {
  const page = updateCheck.DOWNLOAD_PAGE;
  const cases = [
    [{windows: 'https://w/setup.exe', macos: 'https://m/app.dmg'}, page],
    [{windows: 'https://w/setup.exe', linux: 'https://l/quorlin.deb'}, 'https://l/quorlin.deb'],
    [{linux: '  https://l/q.tar.gz '}, 'https://l/q.tar.gz'],
    [{linux: ''}, page], [{linux: '   '}, page], [{linux: 42}, page], [{linux: {url: 'x'}}, page],
    [null, page], [undefined, page], [{}, page],
  ];
  for (const [downloads, address] of cases) {
    assert.equal(updateCheck.downloadAddress(downloads), address, JSON.stringify(downloads));
  }
});
