// The page's settings record (`ql_settings`): what a first start begins with, and the rules
// the main page applies to a stored record when it starts.
(function (root) {
  'use strict';

  const engine = typeof module === 'object' && module.exports ? require('../engine.js') : root.QuorlinEngine;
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
  // noteUnreadable, when given, hears the members a translation cannot read as stored.
  function loadSettings(store, noteUnreadable) {
    const stored = store.read(SETTINGS_KEY, null);
    if (!isRecord(stored)) return defaultSettings();
    if (noteUnreadable) noteUnreadable(engine.unreadableSettings(stored));
    if (!stored.profile) stored.profile = 'general';
    if (!Array.isArray(stored.glossary)) stored.glossary = [];
    if (stored.engine === 'mymemory') {
      stored.engine = 'google';
      try {
        store.write(SETTINGS_KEY, stored);
      } catch (error) {
        // not stored: the page uses the rewritten engine, and the next write stores it
      }
    }
    return stored;
  }

  // What the page says once when it started with such members.
  function unreadableNotice(members) {
    const names = members.map((member) => engine.SETTING_NAMES[member]).join('、');
    return '设置「' + names + '」无法读取，已暂用默认值；在设置中保存即可更正';
  }

  // A promise of the write; it rejects with the store's refusal (StorageRefused).
  function saveSettings(store, settings) {
    return store.commit(SETTINGS_KEY, settings);
  }

  const api = {SETTINGS_KEY, VENDOR_API_BASE, OPENAI_API_BASE, DEFAULT_MODEL, defaultSettings,
    loadSettings, unreadableNotice, saveSettings};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).settings = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
