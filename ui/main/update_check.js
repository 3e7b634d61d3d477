// The update check: the vendor's version document against this version, and the dialog that
// offers the download. Automatic once in the `main` window after start, or from a button.
(function (root) {
  'use strict';

  const APP_VERSION = '2.0.1';
  const DISMISS_KEY = 'ql_app_dismiss_ver';
  const DOWNLOAD_PAGE = 'https://quorlin.app/download';
  const AUTO_CHECK_MS = 2500;
  const DEFAULT_NOTES = '1. 修复已知问题并提升翻译性能\n2. 优化连接与多设备同步稳定性';
  const COLORS = Object.freeze({grey: '#5b6270', red: '#d64545', green: '#14a37f', idle: '#99a0b5'});
  const IDLE_TIP = '点击右侧按钮可主动查询最新版本';

  function versionParts(text) {
    return String(text).replace(/^[vV]/, '').split('.').map((part) => {
      const digits = /^\d+/.exec(part);
      return digits ? parseInt(digits[0], 10) : 0;
    });
  }

  // True when current is an earlier version than target; parts beyond the shorter count 0.
  function isVersionLower(current, target) {
    if (!current || !target) return false;
    const a = versionParts(current);
    const b = versionParts(target);
    for (let i = 0; i < Math.max(a.length, b.length); i++) {
      const x = a[i] || 0;
      const y = b[i] || 0;
      if (x !== y) return x < y;
    }
    return false;
  }

  // What a version document asks of this version: null, or {latest, forced, notes}.
  function updateOffer(doc) {
    if (!doc || typeof doc !== 'object') return null;
    const latest = doc.appVersion || doc.version;
    if (!latest || !isVersionLower(APP_VERSION, latest)) return null;
    const forced = doc.forceUpdate === true || (!!doc.minAppVersion && isVersionLower(APP_VERSION, doc.minAppVersion));
    return {latest: String(latest), forced, notes: doc.changelog || DEFAULT_NOTES, downloads: doc.downloads || null};
  }

  // This build runs on Linux only: another system's installer is never the answer.
  function downloadAddress(downloads) {
    const linux = downloads && downloads.linux;
    return typeof linux === 'string' && linux.trim() ? linux.trim() : DOWNLOAD_PAGE;
  }

  // ctx: the main page's context; base() the cloud address without trailing "/"; vendorBase
  // the built-in one.
  function installUpdateCheck(ctx, base, vendorBase) {
    const el = ctx.el;
    const dialog = el('update-dialog');
    let offered = null;
    let focusBeforeDialog = null;

    function session() {
      try {
        return ctx.win.sessionStorage;
      } catch (e) {
        return null;
      }
    }

    function tip(text, color, bold) {
      const line = el('update-tip');
      if (!line) return;
      line.textContent = text;
      line.style.color = color;
      line.style.fontWeight = bold ? '700' : '';
    }

    function hide() {
      dialog.hidden = true;
      const store = session();
      if (offered && !offered.forced && store) store.setItem(DISMISS_KEY, offered.latest);
      const doc = dialog.ownerDocument;
      if (focusBeforeDialog && doc.contains(focusBeforeDialog)) focusBeforeDialog.focus();
      focusBeforeDialog = null;
    }

    function show(offer) {
      offered = offer;
      el('update-current').textContent = 'v' + APP_VERSION;
      el('update-latest').textContent = 'v' + offer.latest;
      el('update-notes').textContent = offer.notes;
      const badge = el('update-badge');
      badge.textContent = offer.forced ? '必须更新' : '建议更新';
      badge.classList.toggle('is-forced', offer.forced);
      el('update-close').hidden = offer.forced;
      el('update-later').hidden = offer.forced;
      if (dialog.hidden) focusBeforeDialog = dialog.ownerDocument.activeElement;
      dialog.hidden = false;
      el(offer.forced ? 'update-download' : 'update-close').focus();
    }

    el('update-close').addEventListener('click', hide);
    el('update-later').addEventListener('click', hide);
    dialog.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      if (offered && !offered.forced) hide();
    });
    el('update-download').addEventListener('click', () => {
      if (!offered) return;
      ctx.quietly(() => ctx.bridge.openUrl(downloadAddress(offered.downloads)));
    });

    async function checkAppUpdate(manual) {
      const button = el('btn-check-update');
      if (manual) {
        tip('正在检测最新版本…', COLORS.grey);
        if (button) button.disabled = true;
      }
      try {
        // The vendor's own address goes as null: the shell then asks the vendor base it is
        // configured with (the same address unless a test points it elsewhere).
        const address = base();
        const doc = await ctx.bridge.checkAppUpdate(address === vendorBase ? '' : address);
        const offer = updateOffer(doc);
        if (offer) {
          const store = session();
          const dismissed = store ? store.getItem(DISMISS_KEY) : null;
          if (manual || offer.forced || dismissed !== offer.latest) {
            show(offer);
            if (manual) tip('发现新版本 v' + offer.latest, COLORS.red, true);
          }
        } else if (manual) {
          tip('✓ 已是最新版本 (v' + APP_VERSION + ')', COLORS.green);
          ctx.win.setTimeout(() => tip(IDLE_TIP, COLORS.idle), 4000);
        }
      } catch (e) {
        if (manual) tip('检测失败: ' + ((e && e.message) || (typeof e === 'string' && e) || '网络连接超时'), COLORS.red);
      } finally {
        if (manual && button) button.disabled = false;
      }
    }

    const button = el('btn-check-update');
    if (button) button.addEventListener('click', () => checkAppUpdate(true));
    if (ctx.isMain && ctx.bridge && ctx.bridge.checkAppUpdate) {
      ctx.win.setTimeout(() => checkAppUpdate(false), AUTO_CHECK_MS);
    }
    return checkAppUpdate;
  }

  const api = {APP_VERSION, DISMISS_KEY, DOWNLOAD_PAGE, isVersionLower, updateOffer, downloadAddress, installUpdateCheck};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).updateCheck = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
