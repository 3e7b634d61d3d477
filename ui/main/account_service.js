// The account at the vendor's cloud and the end-to-end encrypted favourites sync, without the
// page: login record, requests, merge and the auto-sync timer. The account view drives it.
(function (root) {
  'use strict';

  const AUTH_KEY = 'ql_auth';
  const AUTO_SYNC_MS = 3000;
  const MIN_PASSWORD = 8;
  const PATHS = Object.freeze({register: '/api/auth/register', login: '/api/auth/login',
    pull: '/api/sync/pull', push: '/api/sync/push'});
  const DECRYPT_FAILED = '云端数据解密失败（密码不一致或数据损坏）';

  const failure = (text) => new Error(text);
  const reasonOf = (reply, fallback) => (reply && reply.message) || fallback;
  const withoutSlashes = (base) => String(base).replace(/\/+$/, '');

  // deps: store, cloudFetch(url, opts), syncCrypto, base64 {encode, decode}, merge
  // (sync_merge), settings {get() (as stored now), save(members)}, favs {update(fn): the list
  // stored at the write made into fn(list)}, vendorBase, now(),
  // formatNow(),
  // setTimer(fn, ms) / clearTimer(id), onAutoSyncLine(text).
  function createAccountService(deps) {
    let timer = null;
    let autoFailureShown = false;
    let quietFavsWrite = false;

    function storedAuth() {
      const auth = deps.store.read(AUTH_KEY, null);
      return auth && typeof auth === 'object' && auth.token ? auth : null;
    }

    // The field's text trimmed, else the stored cloud address, else the vendor's.
    function accountBase(fieldText) {
      const typed = String(fieldText || '').trim();
      return withoutSlashes(typed || deps.settings.get().syncBase || deps.vendorBase);
    }

    async function acctFetch(url, body) {
      try {
        return await deps.cloudFetch(url, {method: 'POST', body: body || {}});
      } catch (e) {
        throw failure((e && e.message) || (typeof e === 'string' && e) || '网络请求失败');
      }
    }

    // The refusal of what was typed, before anything is sent; null when it may be sent.
    function credentialProblem(kind, emailField, passwordField) {
      if (!String(emailField || '').trim() || !passwordField) return '请填写邮箱和密码';
      if (kind === 'register' && String(passwordField).length < MIN_PASSWORD) return '密码至少 8 位（它同时用于加密数据）';
      return null;
    }

    // Steps up to the stored login; the caller runs the first sync.
    async function logIn(kind, emailField, passwordField, base) {
      const problem = credentialProblem(kind, emailField, passwordField);
      if (problem) throw failure(problem);
      const email = String(emailField).trim();
      const password = String(passwordField);
      await deps.settings.save({syncBase: base});
      const reply = await acctFetch(base + PATHS[kind], {email, password});
      if (!reply || reply.ok !== true || !reply.token) {
        throw failure(reasonOf(reply, kind === 'register' ? '注册失败' : '登录失败'));
      }
      const key = await deps.syncCrypto.deriveKeyFor(email, password);
      // The whole record at once, replacing any earlier login.
      await deps.store.commit(AUTH_KEY, {token: reply.token, userId: reply.userId || '', email,
        loginAt: deps.now(), encKey: deps.base64.encode(key)});
    }

    // Resolves once the login record is gone from storage; a refused removal rejects with the
    // store's refusal and leaves the login (and its pending sync) as they were.
    async function logOut() {
      await deps.store.erase(AUTH_KEY);
      if (timer !== null) deps.clearTimer(timer);
      timer = null;
    }

    // A reply whose blob cannot be read fails as a blob that does not decrypt: nothing merged,
    // nothing pushed.
    function remoteBlob(pulled) {
      try {
        return deps.merge.blobOf(pulled);
      } catch (e) {
        throw failure(DECRYPT_FAILED);
      }
    }

    async function decryptRemote(auth, blob) {
      try {
        const key = deps.base64.decode(auth.encKey);
        return deps.merge.remotePayload(await deps.syncCrypto.decryptPayload(key, blob));
      } catch (e) {
        throw failure(DECRYPT_FAILED);
      }
    }

    // One pull, merge and push; resolves with the result text.
    async function syncNow(base) {
      const auth = storedAuth();
      if (!auth) throw failure('请先登录账号');
      const pulled = await acctFetch(base + PATHS.pull, {token: auth.token});
      if (!pulled || pulled.ok !== true) throw failure(reasonOf(pulled, '拉取云端数据失败'));
      const blob = remoteBlob(pulled);
      const remote = blob === null ? {wordbook: [], savedAt: 0} : await decryptRemote(auth, blob);

      // Merged with the favourites as stored when the write happens, whichever window wrote
      // them last: the merge and its write run in one step, so nothing another window adds
      // comes in between.
      const savedAt = Number(deps.settings.get().savedAt) || 0;
      let merged = null;
      quietFavsWrite = true;
      try {
        // Awaited inside the quiet stretch: the store may write only once the disk answered.
        await deps.favs.update((stored) => {
          merged = deps.merge.mergePayload({wordbook: stored.map(deps.merge.favToEntry), savedAt}, remote, deps.now());
          return merged.wordbook.map(deps.merge.entryToFav);
        });
      } finally {
        quietFavsWrite = false;
      }
      await deps.settings.save({savedAt: merged.savedAt});

      const encrypted = await deps.syncCrypto.encryptPayload(deps.base64.decode(auth.encKey), merged);
      const pushed = await acctFetch(base + PATHS.push, {token: auth.token, blob: encrypted, updatedAt: merged.savedAt});
      if (!pushed || pushed.ok !== true) throw failure(reasonOf(pushed, '推送云端失败'));
      autoFailureShown = false;
      return '上次同步：' + deps.formatNow() + ' · 云端收藏 ' + merged.wordbook.length + ' 条';
    }

    // Runs after every write of the favourites but the sync's own.
    function scheduleAutoSync(baseOf) {
      if (quietFavsWrite || !storedAuth()) return;
      if (timer !== null) deps.clearTimer(timer);
      timer = deps.setTimer(async () => {
        timer = null;
        try {
          deps.onAutoSyncLine(await syncNow(baseOf()));
        } catch (e) {
          if (autoFailureShown) return;
          autoFailureShown = true;
          deps.onAutoSyncLine('自动同步失败：' + ((e && e.message) || '未知错误') + '（数据仍安全保存在本机，稍后可手动重试）');
        }
      }, AUTO_SYNC_MS);
    }

    return {storedAuth, accountBase, credentialProblem, logIn, logOut, syncNow, scheduleAutoSync};
  }

  // The sidebar's name for an account: the address before "@" (or "我的"), at most five
  // characters and an ellipsis.
  function accountName(email) {
    const name = Array.from(String(email || '').split('@')[0] || '我的');
    return name.length > 5 ? name.slice(0, 5).join('') + '…' : name.join('');
  }

  const api = {AUTH_KEY, AUTO_SYNC_MS, DECRYPT_FAILED, createAccountService, accountName};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).accountService = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
