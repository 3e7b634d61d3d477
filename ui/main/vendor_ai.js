// The vendor's AI translation, for the AI engine when the user has no key of their own. It
// needs a login; the request goes through the shell's cloud proxy.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const AI_PATH = '/api/v1/translate/ai';

  // The account view's address (its field, else the stored one, else the vendor's).
  function accountBase(app) {
    if (main.accountBase) return main.accountBase();
    const base = app.settings.syncBase || main.settings.VENDOR_API_BASE;
    return String(base).replace(/\/+$/, '');
  }

  main.officialAiTranslate = async function officialAiTranslate(ctx, app, text, conf) {
    const auth = ctx.store.read('ql_auth', null);
    if (!auth || !auth.token) throw new Error('AI 翻译需要登录会员账号，或在设置中填写自备 API Key');
    if (!ctx.desktop) throw new Error('翻译仅桌面客户端可用');
    const reply = await ctx.bridge.cloudFetch(accountBase(app) + AI_PATH, {
      method: 'POST',
      token: auth.token,
      body: {
        text,
        source_lang: conf.sourceLang || 'auto',
        target_lang: conf.targetLang,
        profile: conf.profile || 'general',
        glossary: Array.isArray(conf.glossary) ? conf.glossary : [],
      },
    });
    if (!reply || reply.ok !== true || !reply.text) {
      throw new Error((reply && reply.error) || '官方 AI 未返回译文');
    }
    return {
      text: reply.text,
      detected: '',
      engine: reply.channel ? '官方 AI · ' + reply.channel : '官方 AI',
      quota: reply.quota,
    };
  };
})(typeof window !== 'undefined' ? window : globalThis);
