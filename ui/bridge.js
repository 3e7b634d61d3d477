// The pages' bridge: one object, `window.quorlin`, with a member per native command and
// event, built over the shell's page API. Which variant a page gets is named by the
// data-bridge attribute of its script element (main, float, overlay or inplace).
(function (root) {
  'use strict';

  const BOOT_RETRY_KEY = 'ql_boot_retry';
  const BOOT_CHECK_MS = 2500;
  const MAX_BOOT_RELOADS = 2;

  function listener(api, name) {
    return (callback) => api.event.listen(name, (event) => callback(event.payload));
  }

  function cloudFetcher(invoke) {
    return (url, opts) => {
      const o = opts || {};
      return invoke('cloud_fetch', {
        url,
        method: o.method || 'GET',
        token: o.token || null,
        body: o.body || null,
      });
    };
  }

  // Members shared by the main and float pages.
  function commonMembers(api) {
    const invoke = api.core.invoke;
    const label = api.window.getCurrentWindow().label;
    return {
      desktop: true,
      isQuick: label === 'quick',
      netTranslate: (text, settings) => invoke('net_translate', {text, settings}),
      cloudFetch: cloudFetcher(invoke),
      copy: (text) => invoke('copy_text', {text}),
      readClipboard: () => invoke('read_clipboard'),
      setClipboardWatch: (on) => invoke('set_clipboard_watch', {on}),
      onClipboardChanged: listener(api, 'clipboard-changed'),
      hideQuick: () => invoke('hide_quick'),
      toggleQuick: () => invoke('toggle_quick_cmd'),
      openFloat: () => invoke('open_float'),
      setFloatMode: (mode, size) => invoke('set_float_mode', {mode, size: size === undefined ? null : size}),
      closeFloat: () => invoke('close_float'),
      captureText: () => invoke('capture_text'),
      shotStart: () => invoke('shot_start'),
      shotRegion: (rect) => invoke('shot_region', {rect}),
      shotCancel: () => invoke('shot_cancel'),
      ocrImage: (payload) => invoke('ocr_image', {payload}),
      onTranslateText: listener(api, 'translate-text'),
      onShotPending: listener(api, 'shot-pending'),
      onShotError: listener(api, 'shot-error'),
    };
  }

  // A refused address is offered to the web view as a new browsing context; the shell hands
  // web links from there to the desktop's browser and drops everything else.
  function openInNewContext(win, url) {
    const opened = win.open(url, '_blank', 'noopener');
    return opened || null;
  }

  function createMainBridge(api, win) {
    const invoke = api.core.invoke;
    return Object.assign(commonMembers(api), {
      checkAppUpdate: (base) => invoke('check_app_update', {base: base ? base : null}),
      setClipMode: (mode) => invoke('set_clip_mode', {mode}),
      setAutostart: (enabled) => invoke('set_autostart', {enabled}),
      getAutostart: () => invoke('get_autostart'),
      openUrl: (url) => invoke('open_url', {url}).catch(() => openInNewContext(win, url)),
    });
  }

  function createFloatBridge(api) {
    const invoke = api.core.invoke;
    const bridge = commonMembers(api);
    return Object.assign(bridge, {
      setClipboardWatch: (on) => invoke('set_float_clip_watch', {on}),
      openQuick: () => invoke('toggle_quick_cmd'),
      getFloatDockInfo: () => invoke('get_float_dock_info'),
      showFloatMenu: () => invoke('show_float_menu'),
      onSkinChanged: listener(api, 'skin-changed'),
      onFloatTranslateText: listener(api, 'float-translate-text'),
      onFloatShotPending: listener(api, 'float-shot-pending'),
      onFloatShotError: listener(api, 'float-shot-error'),
      onFloatClipboardChanged: listener(api, 'float-clipboard-changed'),
    });
  }

  function createOverlayBridge(api) {
    const invoke = api.core.invoke;
    return {
      shotRegion: (rect) => invoke('shot_region', {rect}),
      shotCancel: () => invoke('shot_cancel'),
      // The monitor as it was when the screenshot started, shown under the mask.
      shotBackdrop: () => invoke('shot_backdrop'),
    };
  }

  // The in-place card hears each of its events on the page's own window as well as in
  // general, so a handler may run more than once for one native event.
  function doubleListener(api, name) {
    return (callback) => {
      const handler = (event) => callback(event.payload);
      const own = api.window.getCurrentWindow();
      const subscriptions = [api.event.listen(name, handler)];
      if (own && typeof own.listen === 'function') subscriptions.push(own.listen(name, handler));
      return Promise.all(subscriptions);
    };
  }

  function createInplaceBridge(api) {
    const invoke = api.core.invoke;
    return {
      desktop: true,
      netTranslate: (text, settings) => invoke('net_translate', {text, settings}),
      cloudFetch: cloudFetcher(invoke),
      copy: (text) => invoke('copy_text', {text}),
      copyImage: (dataUrl) => invoke('copy_image', {bytesB64: dataUrl}),
      getInplaceState: () => invoke('get_inplace_state'),
      hideInplace: () => invoke('hide_inplace'),
      openInMain: (text, image) => invoke('open_in_main', {text, image}),
      onShotPending: doubleListener(api, 'inplace-shot-pending'),
      onTranslateDetail: doubleListener(api, 'inplace-translate-detail'),
      onTranslateText: doubleListener(api, 'inplace-translate-text'),
      onShotError: doubleListener(api, 'inplace-shot-error'),
    };
  }

  // A page whose application script never finished reloads itself, at most twice in a row.
  function scheduleSelfHeal(env) {
    env.setTimeout(() => {
      try {
        const stored = env.sessionStorage.getItem(BOOT_RETRY_KEY);
        const n = stored === null ? 0 : Number.parseInt(stored, 10);
        if (!env.isReady() && n < MAX_BOOT_RELOADS) {
          env.sessionStorage.setItem(BOOT_RETRY_KEY, String(n + 1));
          env.reload();
        } else {
          env.sessionStorage.setItem(BOOT_RETRY_KEY, '0');
        }
      } catch (e) {
        // Storage or reload failures leave the page as it is.
      }
    }, BOOT_CHECK_MS);
  }

  function install(win, variant) {
    if (variant === 'overlay') {
      try {
        win.quorlin = createOverlayBridge(win.__QUORLIN__);
      } catch (e) {
        console.error('bridge init failed', e);
      }
      return;
    }
    const create = {float: createFloatBridge, inplace: createInplaceBridge}[variant];
    try {
      win.quorlin = create ? create(win.__QUORLIN__) : createMainBridge(win.__QUORLIN__, win);
    } catch (e) {
      return;  // a plain browser: no shell, desktop features stay off
    }
    scheduleSelfHeal({
      setTimeout: (fn, ms) => win.setTimeout(fn, ms),
      sessionStorage: win.sessionStorage,
      isReady: () => win.__qlAppReady === true,
      reload: () => win.location.reload(),
    });
  }

  const api = {createMainBridge, createFloatBridge, createOverlayBridge, createInplaceBridge, scheduleSelfHeal, install,
    BOOT_RETRY_KEY, BOOT_CHECK_MS};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof document !== 'undefined' && document.currentScript) {
    install(root, document.currentScript.dataset.bridge || 'main');
  }
})(typeof window !== 'undefined' ? window : globalThis);
