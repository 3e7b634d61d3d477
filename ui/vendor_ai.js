// The vendor's AI translation, shared by the main, float and in-place pages: the login it
// needs, the request through the shell's cloud proxy and how its reply is judged. Each page
// keeps its own texts and the shape of its result (PAGE_RULES).
(function (root) {
  'use strict';

  const VENDOR_API_BASE = 'https://api.quorlin.app';
  const AI_PATH = '/api/v1/translate/ai';

  const trimmedText = (reply) => String(reply.text || '').trim();
  // The float and in-place pages take a reply that names an error, or says it is not ok, or
  // holds only blanks as a failure; its error, else its message, says why.
  const memberRule = {
    loginNeeded: '会员 AI 翻译需要先登录，或在设置中填写自备 API Key',
    noTranslation: '会员 AI 未返回译文',
    failed: (reply) => !!reply.error || reply.ok === false || !trimmedText(reply),
    reason: (reply) => reply.error || reply.message,
  };

  const PAGE_RULES = Object.freeze({
    main: Object.freeze({
      loginNeeded: 'AI 翻译需要登录会员账号，或在设置中填写自备 API Key',
      noTranslation: '官方 AI 未返回译文',
      failed: (reply) => reply.ok !== true || !reply.text,
      reason: (reply) => reply.error,
      result: (reply) => ({
        text: reply.text,
        detected: '',
        engine: reply.channel ? '官方 AI · ' + reply.channel : '官方 AI',
        quota: reply.quota,
      }),
    }),
    float: Object.freeze({...memberRule, result: (reply) => ({text: trimmedText(reply), detected: reply.detected || ''})}),
    inplace: Object.freeze({...memberRule, result: trimmedText}),
  });

  // The cloud address a page's settings name, without trailing "/"; the vendor's by default.
  function vendorBase(syncBase) {
    return String(syncBase || VENDOR_API_BASE).replace(/\/+$/, '');
  }

  // page: a key of PAGE_RULES. auth: the stored login; base: the cloud address; cloudFetch:
  // the page's cloud proxy call (url, {method, token, body}); conf: the request settings.
  async function vendorAiTranslate(page, {auth, base, cloudFetch, text, conf}) {
    const rule = PAGE_RULES[page];
    if (!rule) throw new Error('vendorAiTranslate: unknown page ' + page);
    if (!auth || !auth.token) throw new Error(rule.loginNeeded);
    const reply = await cloudFetch(vendorBase(base) + AI_PATH, {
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
    if (!reply || rule.failed(reply)) throw new Error((reply && rule.reason(reply)) || rule.noTranslation);
    return rule.result(reply);
  }

  const api = Object.freeze({VENDOR_API_BASE, AI_PATH, PAGE_RULES, vendorBase, vendorAiTranslate});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinVendorAi = api;
})(typeof window !== 'undefined' ? window : globalThis);
