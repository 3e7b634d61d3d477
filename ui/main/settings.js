// The page's settings record (`ql_settings`): what a first start begins with, and the rules
// the main page applies to a stored record when it starts.
(function (root) {
  'use strict';

  const SETTINGS_KEY = 'ql_settings';
  const VENDOR_API_BASE = 'https://api.quorlin.app';
  const OPENAI_API_BASE = 'https://api.openai.com/v1';
  const DEFAULT_MODEL = 'gpt-4o-mini';

  // A first start: exactly these members, in this order.
  function defaultSettings() {
    return {
      engine: 'google',
      targetLang: 'zh-CN',
      clipboardWatch: false,
      syncBase: VENDOR_API_BASE,
      deeplKey: '',
      openaiKey: '',
      openaiBase: OPENAI_API_BASE,
      openaiModel: DEFAULT_MODEL,
      profile: 'general',
      glossary: [],
    };
  }

  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  // The page's own copy of the settings. A stored record is taken as it is (readers apply the
  // defaults of absent members themselves); only an empty profile and a glossary that is not a
  // list are mended, in memory. The retired engine "mymemory" is rewritten at once.
  function loadSettings(store) {
    const stored = store.read(SETTINGS_KEY, null);
    if (!isRecord(stored)) return defaultSettings();
    if (!stored.profile) stored.profile = 'general';
    if (!Array.isArray(stored.glossary)) stored.glossary = [];
    if (stored.engine === 'mymemory') {
      stored.engine = 'google';
      store.write(SETTINGS_KEY, stored);
    }
    return stored;
  }

  function saveSettings(store, settings) {
    store.write(SETTINGS_KEY, settings);
  }

  const api = {SETTINGS_KEY, VENDOR_API_BASE, OPENAI_API_BASE, DEFAULT_MODEL, defaultSettings,
    loadSettings, saveSettings};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).settings = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
