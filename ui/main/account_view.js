// The account view of the main page: cloud address, register and log in, the logged-in user
// with plan panel and sync, the sidebar's account button; plus the auto-sync after favourite
// writes, and the usage reports and the update check, which go out for every user.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const GUEST_TIP = '登录 / 注册，收藏加密云同步';
  const NOT_SYNCED = '尚未同步，点击「立即同步」';

  const textOf = (e, fallback) => (e && e.message) || (typeof e === 'string' && e) || fallback;

  main.installAccount = function installAccount(ctx, app) {
    const el = ctx.el;
    const vendorBase = main.settings.VENDOR_API_BASE;
    const cryptoApi = main.syncCrypto;
    const baseField = el('acct-base');
    const syncLine = el('acct-sync-line');
    const tipLine = el('acct-tip');
    const cloudFetch = (url, opts) => {
      if (!ctx.desktop) return Promise.reject(new Error('云端服务仅桌面客户端可用'));
      return ctx.bridge.cloudFetch(url, opts);
    };

    const service = main.accountService.createAccountService({
      store: ctx.store,
      cloudFetch,
      syncCrypto: cryptoApi.createSyncCrypto(ctx.win.crypto),
      base64: {encode: cryptoApi.toBase64, decode: cryptoApi.fromBase64},
      merge: main.syncMerge,
      settings: {get: () => app.currentSettings(), save: (members) => app.saveSettings(members)},
      favs: {update: (fn) => app.favs.update(fn)},
      vendorBase,
      now: () => Date.now(),
      formatNow: () => new Date().toLocaleString(),
      setTimer: (fn, ms) => ctx.win.setTimeout(fn, ms),
      clearTimer: (id) => ctx.win.clearTimeout(id),
      onAutoSyncLine: (text) => { syncLine.textContent = text; },
    });
    const accountBase = () => service.accountBase(baseField.value);
    // The stored address (not the field) for reports and the update check.
    const storedBase = () => String(app.settings.syncBase || vendorBase).replace(/\/+$/, '');
    main.accountBase = accountBase;

    // Every favourites write but the sync's own starts the timer, in one window only: the
    // quick window's writes reach the main window's page, which syncs them.
    if (!ctx.isQuick) main.registry.on('favsWritten', () => service.scheduleAutoSync(accountBase));

    function showPlan(display) {
      el('plan-name').textContent = display.name;
      const end = el('plan-end');
      end.textContent = display.end.text;
      end.style.color = display.end.color;
      if (display.quota !== null) el('plan-quota').textContent = display.quota;
    }

    async function loadUserPlanInfo() {
      const display = await main.plan.loadPlan(cloudFetch, accountBase(), service.storedAuth());
      if (display) showPlan(display);
    }

    function showSidebar(auth) {
      const button = el('btn-account');
      const avatar = button.querySelector('.account-avatar');
      const label = button.querySelector('.account-label');
      if (!auth) {
        button.title = GUEST_TIP;
        label.textContent = '登录';
        avatar.classList.remove('is-user');
        avatar.innerHTML = '<svg viewBox="0 0 24 24"><circle cx="12" cy="9" r="3.6"/>' +
          '<path d="M5.2 19.5c1.2-3.3 3.8-5 6.8-5s5.6 1.7 6.8 5"/></svg>';
        return;
      }
      button.title = '已登录 ' + auth.email + '，点击管理账号与同步';
      label.textContent = main.accountService.accountName(auth.email);
      avatar.classList.add('is-user');
      avatar.textContent = (Array.from(String(auth.email || ''))[0] || 'U').toUpperCase();
    }

    function refresh() {
      const auth = service.storedAuth();
      el('acct-guest').hidden = !!auth;
      el('acct-user').hidden = !auth;
      showSidebar(auth);
      if (!auth) return;
      el('acct-user-email').textContent = auth.email;
      if (!syncLine.textContent) syncLine.textContent = NOT_SYNCED;
      loadUserPlanInfo();
    }

    async function authFlow(kind) {
      const button = el(kind === 'register' ? 'btn-register' : 'btn-login');
      const label = button.textContent;
      tipLine.textContent = '';
      const base = accountBase();
      const email = el('acct-email').value;
      const password = el('acct-password').value;
      const problem = service.credentialProblem(kind, email, password);
      if (problem) {
        tipLine.textContent = problem;
        return;
      }
      button.disabled = true;
      button.textContent = kind === 'register' ? '注册中…' : '登录中…';
      try {
        await service.logIn(kind, email, password, base);
      } catch (e) {
        tipLine.textContent = textOf(e, '操作失败');
        return;
      } finally {
        button.disabled = false;
        button.textContent = label;
      }
      el('acct-password').value = '';
      syncLine.textContent = '';
      refresh();
      // The login form is hidden now: the first sync reports on the sync line.
      try {
        await service.syncNow(base);
        syncLine.textContent = '✓ 已完成首次同步';
      } catch (e) {
        syncLine.textContent = '同步失败：' + textOf(e, '未知错误');
      }
    }

    async function manualSync() {
      const button = el('btn-sync');
      const label = button.textContent;
      button.disabled = true;
      button.textContent = '同步中…';
      try {
        syncLine.textContent = '✓ ' + (await service.syncNow(accountBase()));
      } catch (e) {
        syncLine.textContent = '同步失败：' + textOf(e, '未知错误');
      } finally {
        button.disabled = false;
        button.textContent = label;
      }
    }

    // The login form shows only once the token is gone from storage; a refused removal keeps
    // the user's block and says why on its sync line.
    async function logOut() {
      const button = el('btn-logout');
      button.disabled = true;
      try {
        await service.logOut();
      } catch (e) {
        syncLine.textContent = '未能退出登录：' + ((e && e.reason) || textOf(e, '未知错误'));
        return;
      } finally {
        button.disabled = false;
      }
      syncLine.textContent = '';
      refresh();
      tipLine.textContent = '已退出登录（本机数据保留）';
    }

    baseField.value = storedBase();
    el('btn-register').addEventListener('click', () => authFlow('register'));
    el('btn-login').addEventListener('click', () => authFlow('login'));
    el('acct-password').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') authFlow('login');
    });
    el('btn-sync').addEventListener('click', manualSync);
    el('btn-logout').addEventListener('click', logOut);

    const kinds = main.usage.KINDS;
    const qlTrack = main.usage.createTracker({
      storage: ctx.win.localStorage,
      cloudFetch,
      base: storedBase,
      now: () => Date.now(),
    });
    const track = (which) => qlTrack(which.kind, which.key, which.ms);
    main.registry.on('afterTranslation', (answer) => {
      track(kinds.translate);
      if (answer && answer.quota) loadUserPlanInfo();
    });
    if (ctx.isMain && ctx.bridge && ctx.bridge.onShotPending) {
      ctx.quietly(() => ctx.bridge.onShotPending(() => track(kinds.ocr)));
    }

    main.checkAppUpdate = main.updateCheck.installUpdateCheck(ctx, storedBase, vendorBase);
    refresh();
    track(kinds.launch);
    return {refresh, loadUserPlanInfo, syncNow: manualSync};
  };
})(typeof window !== 'undefined' ? window : globalThis);
