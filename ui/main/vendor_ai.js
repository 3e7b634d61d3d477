// The vendor's AI translation for the AI engine when the user has no key of their own, from
// the main page's account address (the shared part: ui/vendor_ai.js).
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  // The account view's address (its field, else the stored one, else the vendor's).
  function accountBase(app) {
    if (main.accountBase) return main.accountBase();
    const base = app.settings.syncBase || main.settings.VENDOR_API_BASE;
    return String(base).replace(/\/+$/, '');
  }

  main.officialAiTranslate = function officialAiTranslate(ctx, app, text, conf) {
    return root.QuorlinVendorAi.vendorAiTranslate('main', {
      auth: ctx.store.read('ql_auth', null),
      base: accountBase(app),
      cloudFetch: (url, options) => {
        if (!ctx.desktop) throw new Error('翻译仅桌面客户端可用');
        return ctx.bridge.cloudFetch(url, options);
      },
      text,
      conf,
    });
  };
})(typeof window !== 'undefined' ? window : globalThis);
