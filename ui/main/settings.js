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

  // A stored record as the page reads it: taken as it is (readers apply the defaults of absent
  // members themselves); only an empty profile and a glossary that is not a list are mended,
  // in memory.
  function asPageSettings(stored) {
    if (!isRecord(stored)) return defaultSettings();
    if (!stored.profile) stored.profile = 'general';
    if (!Array.isArray(stored.glossary)) stored.glossary = [];
    return stored;
  }

  // The settings at the page's start. The retired engine "mymemory" is rewritten at once.
  // noteUnreadable, when given, hears the members a translation cannot read as stored.
  function loadSettings(store, noteUnreadable) {
    const stored = store.read(SETTINGS_KEY, null);
    if (isRecord(stored) && noteUnreadable) noteUnreadable(engine.unreadableSettings(stored));
    if (isRecord(stored) && stored.engine === 'mymemory') {
      stored.engine = 'google';
      // Not stored (storage refused it): the page uses the rewritten engine, and the next
      // write of the engine stores it.
      store.change(SETTINGS_KEY, {engine: 'google'}).catch(() => {});
    }
    return asPageSettings(stored);
  }

  // The settings as stored now, whichever page wrote them last.
  const readSettings = (store) => asPageSettings(store.read(SETTINGS_KEY, null));

  // What the page says once when it started with such members.
  function unreadableNotice(members) {
    const names = members.map((member) => engine.SETTING_NAMES[member]).join('、');
    return '设置「' + names + '」无法读取，已暂用默认值；在设置中保存即可更正';
  }

  // Stores the members this page changed on the record as stored at the write (a first
  // start's record when none is), so what other pages wrote since stays. A promise of the
  // settings as stored, which onStored hears in the same step; it rejects with the store's
  // refusal (StorageRefused).
  function changeSettings(store, members, onStored) {
    return store.change(SETTINGS_KEY, members, defaultSettings, (stored) => {
      if (onStored) onStored(asPageSettings(stored));
    });
  }

  const api = {SETTINGS_KEY, VENDOR_API_BASE, OPENAI_API_BASE, DEFAULT_MODEL, defaultSettings,
    loadSettings, readSettings, unreadableNotice, changeSettings};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).settings = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
