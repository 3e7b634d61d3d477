// The page-side engine adapter shared by the main, float and in-place pages: the one table of
// languages every list is built from, and how a page turns its stored settings into a
// translation request and decides where that request goes. The requests themselves go to
// native code (net_translate) or to the vendor's AI translation; nothing here sends anything.
(function (root) {
  'use strict';

  const AUTO = 'auto';

  // Code to Chinese display name; the order is the order of every language list.
  const LANGS = Object.freeze({
    auto: '自动检测',
    'zh-CN': '简体中文',
    'zh-TW': '繁体中文',
    en: '英语',
    ja: '日语',
    ko: '韩语',
    fr: '法语',
    de: '德语',
    ru: '俄语',
    es: '西班牙语',
    th: '泰语',
    vi: '越南语',
  });

  const has = (code) => typeof code === 'string' && Object.prototype.hasOwnProperty.call(LANGS, code);

  // Every language a text can be translated into, in table order; detection is no target.
  function targetLanguages() {
    return Object.keys(LANGS).filter((code) => code !== AUTO).map((code) => ({code, name: LANGS[code]}));
  }

  function langName(code) {
    return has(code) ? LANGS[code] : code;
  }

  // One option per target language; only an exact match of the stored code is selected, so an
  // unknown code leaves the first option showing.
  function fillTargetSelect(select, storedCode) {
    const doc = select.ownerDocument;
    select.replaceChildren();
    for (const {code, name} of targetLanguages()) {
      const option = doc.createElement('option');
      option.value = code;
      option.textContent = name;
      if (code === storedCode) option.selected = true;
      select.appendChild(option);
    }
  }

  // A filled select takes a newly stored code only when it lists it; an unknown code leaves
  // the choice as it is.
  function showStoredTarget(select, storedCode) {
    if (targetLanguages().some(({code}) => code === storedCode)) select.value = storedCode;
  }

  const text = (value) => (typeof value === 'string' ? value : undefined);

  // The engine a page starts with: "mymemory" was retired and reads as the free engine, and so
  // does a value that is no text.
  function storedEngine(stored) {
    const engine = stored ? text(stored.engine) : undefined;
    return !engine || engine === 'mymemory' ? 'google' : engine;
  }

  // The scene a page starts with: "general" unless the record names one.
  function storedProfile(stored) {
    return (stored && text(stored.profile)) || 'general';
  }

  // The stored members a translation reads, and what each is called where the user sets it.
  const SETTING_NAMES = Object.freeze({
    engine: '翻译引擎',
    targetLang: '目标语言',
    deeplKey: 'DeepL API Key',
    openaiKey: 'AI API Key',
    openaiBase: 'AI 接口地址',
    openaiModel: 'AI 模型名称',
    profile: '行业场景',
    glossary: '术语库',
  });

  // A glossary entry as native code reads one: {src, dst} whose present members are texts, or
  // [src, dst] of at most two texts.
  function isReadableTerm(entry) {
    if (Array.isArray(entry)) return entry.length <= 2 && entry.every((v) => typeof v === 'string');
    if (entry === null || typeof entry !== 'object') return false;
    return ['src', 'dst'].every((k) => entry[k] === undefined || typeof entry[k] === 'string');
  }

  // The members of a stored record that a translation cannot read as they are (written by an
  // older version or by hand): a text member that is no text, a glossary that is no list or
  // holds an entry that is none. Each is taken as its default meanwhile; the record itself
  // stays as stored.
  function unreadableSettings(stored) {
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return [];
    return Object.keys(SETTING_NAMES).filter((member) => {
      const value = stored[member];
      if (value === undefined) return false;
      if (member === 'glossary') return !Array.isArray(value) || !value.every(isReadableTerm);
      return typeof value !== 'string';
    });
  }

  // The request settings in the member order native code reads them. Members the stored record
  // lacks, or holds as something other than a text, stay absent (never null: native code
  // refuses null members), so they take native code's defaults; unreadable glossary entries are
  // left out.
  function requestSettings(stored, {engine, targetLang, profile}) {
    const s = stored || {};
    return {
      engine: text(engine),
      sourceLang: AUTO,
      targetLang: text(targetLang),
      deeplKey: text(s.deeplKey),
      openaiKey: text(s.openaiKey),
      openaiBase: text(s.openaiBase),
      openaiModel: text(s.openaiModel),
      profile: text(profile),
      glossary: Array.isArray(s.glossary) ? s.glossary.filter(isReadableTerm) : [],
    };
  }

  // How each page tests for a missing key and what it says when DeepL has none. The main page
  // lets a key of blanks through, which native code then refuses with its own text.
  const PAGE_RULES = Object.freeze({
    main: Object.freeze({trimKeys: false, deeplRefusal: '请先在设置中填写 DeepL API Key'}),
    float: Object.freeze({trimKeys: true, deeplRefusal: 'DeepL 翻译需要在设置中填写 API Key'}),
    inplace: Object.freeze({trimKeys: true, deeplRefusal: 'DeepL 翻译需要在设置中填写 API Key'}),
  });

  // The most a text may carry into one translation: the native side refuses a longer one
  // with a technical text. Counted as it does, in bytes of UTF-8.
  const MAX_TEXT_BYTES = 1048576;

  // Bytes of UTF-8, a lone surrogate as the three of its replacement character; counted, not
  // encoded, so a pasted text of many megabytes is not copied once more to learn its size.
  function utf8Bytes(text) {
    let bytes = 0;
    for (let i = 0; i < text.length; ++i) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.length &&
               text.charCodeAt(i + 1) >= 0xDC00 && text.charCodeAt(i + 1) <= 0xDFFF) {
        bytes += 4;
        ++i;
      } else {
        bytes += 3;
      }
    }
    return bytes;
  }

  // The page's own words for a text too long to translate at once, or null when it fits.
  function tooLongNotice(text) {
    // A UTF-16 unit is at most three bytes of UTF-8: a short text needs no count.
    if (text.length * 3 <= MAX_TEXT_BYTES) return null;
    const bytes = utf8Bytes(text);
    if (bytes <= MAX_TEXT_BYTES) return null;
    return '原文过长（' + bytes + ' 字节），一次最多可翻译 ' + MAX_TEXT_BYTES +
        ' 字节（1 MB，约 35 万个汉字或 100 万个英文字母），请分段翻译';
  }

  const ROUTES = Object.freeze({vendorAi: 'vendor-ai', refused: 'refused', native: 'net-translate'});

  // Where one request of text goes: {route: 'vendor-ai'}, {route: 'refused', error, final}
  // (final: the same text is refused again whatever changes) or {route: 'net-translate'}.
  // Every page refuses a text native code would refuse, in the page's words.
  function routeRequest(page, settings, text) {
    const rule = PAGE_RULES[page];
    if (!rule) throw new Error('routeRequest: unknown page ' + page);
    const missing = (key) => typeof key !== 'string' || (rule.trimKeys ? key.trim() : key) === '';
    if (settings.engine === 'openai' && missing(settings.openaiKey)) return {route: ROUTES.vendorAi};
    if (settings.engine === 'deepl' && missing(settings.deeplKey)) {
      return {route: ROUTES.refused, error: rule.deeplRefusal};
    }
    // Asking again cannot help a text that is too long; it has to be shortened first.
    const tooLong = typeof text === 'string' ? tooLongNotice(text) : null;
    if (tooLong) return {route: ROUTES.refused, error: tooLong, final: true};
    return {route: ROUTES.native};
  }

  // What the HTTP client says in its own English when a reply breaks off, is too large or does
  // not read, in the user's words: what happened and what to do. The engines' own texts and
  // native code's time-out and connection texts are Chinese already and stay as they are; the
  // client's text itself is in the debug log, where native code wrote it.
  const REPLY_FAILURES = Object.freeze([
    [/response body larger than \d+ bytes/i, '翻译服务返回的内容过大，请稍后重试或换用其他翻译引擎'],
    [/error decoding response body/i, '翻译服务返回的内容无法识别，请稍后重试或换用其他翻译引擎'],
    [/transfer closed with|bytes remaining to read|failure when receiving data|empty reply from server|was not closed cleanly/i,
      '翻译服务的回复传到一半就中断了，请稍后重试'],
    [/too large response headers|weird server reply|http\/0\.9|content unencoding|unrecognized content encoding/i,
      '翻译服务的回复格式有误、无法读取，请稍后重试或换用其他翻译引擎'],
  ]);
  const BACKUP_LEAD = '备用链路也不可用：';

  // A failure text with each of the client's texts in it put in words. A failed backup chain
  // reads "first；备用链路也不可用：second；third…": each text of it is looked at on its own.
  function failureInWords(message) {
    return String(message).split('；').map((piece) => {
      const lead = piece.startsWith(BACKUP_LEAD) ? BACKUP_LEAD : '';
      const rest = piece.slice(lead.length);
      const known = REPLY_FAILURES.find(([pattern]) => pattern.test(rest));
      return lead + (known ? known[1] : rest);
    }).join('；');
  }

  const api = Object.freeze({LANGS, targetLanguages, langName, fillTargetSelect, showStoredTarget, storedEngine,
    storedProfile, SETTING_NAMES, unreadableSettings, requestSettings, routeRequest, failureInWords, PAGE_RULES, ROUTES,
    MAX_TEXT_BYTES, tooLongNotice});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinEngine = api;
})(typeof window !== 'undefined' ? window : globalThis);
