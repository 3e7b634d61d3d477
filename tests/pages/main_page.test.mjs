// The main page's rules that run without a page: its settings at start, its record lists and
// how answers and failures are shown.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {createStore} = require('../../ui/store.js');
const settings = require('../../ui/main/settings.js');
const records = require('../../ui/main/records.js');
const rules = require('../../ui/main/translate_rules.js');
const engine = require('../../ui/engine.js');

function memoryStore(initial = {}) {
  const map = new Map(Object.entries(initial));
  const storage = {
    writes: 0,
    full: false,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem(k, v) {
      if (this.full) throw new Error('QuotaExceededError');
      this.writes += 1;
      map.set(k, String(v));
    },
  };
  return {storage, map, store: createStore({storage, desktop: false, sealer: null})};
}

test('a first start (or an unreadable record) begins with the defaults, in their order, unwritten', () => {
  const expected = '{"engine":"google","targetLang":"zh-CN","clipboardWatch":false,' +
    '"syncBase":"https://api.quorlin.app","deeplKey":"","openaiKey":"","openaiBase":"https://api.openai.com/v1",' +
    '"openaiModel":"gpt-4o-mini","profile":"general","glossary":[]}';
  for (const stored of [undefined, 'null', '0', 'not json', '"text"', '[1,2]', '7']) {
    const {storage, store} = memoryStore(stored === undefined ? {} : {ql_settings: stored});
    assert.equal(JSON.stringify(settings.loadSettings(store)), expected, String(stored));
    assert.equal(storage.writes, 0);
  }
});

test('a stored record is taken as it is; only profile and glossary are mended, in memory', () => {
  const {storage, store, map} = memoryStore({ql_settings: '{"targetLang":"ja","profile":"","glossary":{"a":1},"ballSize":120}'});
  const loaded = settings.loadSettings(store);
  assert.deepEqual(loaded, {targetLang: 'ja', profile: 'general', glossary: [], ballSize: 120});
  assert.equal(storage.writes, 0, 'the mending waits for the next write');
  assert.equal(map.get('ql_settings'), '{"targetLang":"ja","profile":"","glossary":{"a":1},"ballSize":120}');
});

test('members a translation cannot read are named once at load; the record stays as stored', () => {
  const text = '{"deeplKey":5,"openaiModel":"m","glossary":[{"src":"a","dst":"b"},7]}';
  const {storage, store, map} = memoryStore({ql_settings: text});
  const heard = [];
  const loaded = settings.loadSettings(store, (members) => heard.push(members));
  assert.deepEqual(heard, [['deeplKey', 'glossary']]);
  assert.equal(loaded.deeplKey, 5, 'the page\'s copy keeps the member until Save replaces it');
  assert.equal(storage.writes, 0);
  assert.equal(map.get('ql_settings'), text);
  assert.equal(settings.unreadableNotice(heard[0]),
      '设置「DeepL API Key、术语库」无法读取，已暂用默认值；在设置中保存即可更正');
  const clean = memoryStore({ql_settings: '{"deeplKey":"k"}'});
  settings.loadSettings(clean.store, (members) => heard.push(members));
  assert.deepEqual(heard.at(-1), []);
});

test('the retired engine "mymemory" is rewritten to "google" at once', () => {
  const {storage, store, map} = memoryStore({ql_settings: '{"engine":"mymemory","targetLang":"ko"}'});
  const loaded = settings.loadSettings(store);
  assert.equal(loaded.engine, 'google');
  assert.equal(storage.writes, 1);
  assert.deepEqual(JSON.parse(map.get('ql_settings')), {engine: 'google', targetLang: 'ko'});
  assert.deepEqual(loaded, {engine: 'google', targetLang: 'ko', profile: 'general', glossary: []}, 'mended in memory');
  settings.loadSettings(store);
  assert.equal(storage.writes, 1, 'a record already migrated is not written again');
});

test('record lists: newest first, copies, at most 200, written whole', () => {
  const {store, map} = memoryStore({ql_history: JSON.stringify(Array.from({length: 200}, (_, i) => ({src: 'old' + i})))});
  let redraws = 0;
  const history = records.createRecordList(store, 'ql_history', () => { redraws += 1; });
  const entry = {src: 'new', dst: '新', engine: '免费翻译', to: 'zh-CN', time: 1};
  history.add(entry);
  entry.dst = 'changed later';
  const stored = JSON.parse(map.get('ql_history'));
  assert.equal(stored.length, 200);
  assert.deepEqual(stored[0], {src: 'new', dst: '新', engine: '免费翻译', to: 'zh-CN', time: 1});
  assert.equal(stored[199].src, 'old198', 'the oldest one fell out');
  assert.equal(redraws, 1);
  assert.deepEqual(history.items, stored);
});

test('record lists: unreadable lists start empty; a refused write leaves the list as stored', async () => {
  const {storage, store} = memoryStore({ql_favs: '{"not":"a list"}'});
  const favs = records.createRecordList(store, 'ql_favs');
  assert.deepEqual(favs.items, []);
  storage.full = true;
  await assert.rejects(favs.add({src: 'a'}), {name: 'StorageRefused', message: /^未能保存：.*Quota/});
  assert.deepEqual(favs.items, [], 'what was not stored is not in memory either');
  storage.full = false;
  await favs.add({src: 'b'});
  assert.deepEqual(favs.items, [{src: 'b'}], 'the next write tries again');
});

test('record lists: each change starts from the list as stored, whichever window wrote it', () => {
  const {store, map} = memoryStore();
  const heard = [];
  const main = records.createRecordList(store, 'ql_history', (items, writer) => heard.push(writer));
  const quick = records.createRecordList(store, 'ql_history');
  const item = (src, time = 1) => ({src, dst: src, engine: 'e', to: 'en', time});
  for (const src of ['a', 'b', 'c']) main.add(item(src));
  quick.add(item('q'));
  main.add(item('d'));
  assert.deepEqual(JSON.parse(map.get('ql_history')).map((e) => e.src), ['d', 'q', 'c', 'b', 'a']);
  quick.remove((e) => e.src === 'b');
  main.remove((e) => e.src === 'q');
  assert.deepEqual(JSON.parse(map.get('ql_history')).map((e) => e.src), ['d', 'c', 'a']);
  assert.deepEqual(main.current().map((e) => e.src), ['d', 'c', 'a']);
  assert.deepEqual(heard, ['here', 'here', 'here', 'here', 'here'], 'a copy already as stored is not told again');
});

test('settings changes set their members on the record as stored now', () => {
  const {store, map} = memoryStore();
  // The main window starts first: nothing stored yet, a first start's record.
  const mainCopy = settings.loadSettings(store);
  const floatStart = store.read('ql_settings', null);
  assert.equal(floatStart, null);
  settings.changeSettings(store, {engine: 'deepl', deeplKey: 'dk', glossary: [{src: 'a', dst: 'b'}]});
  // Another page changes one member from its own, older copy: the rest stays as stored.
  store.change('ql_settings', {ballSize: 120});
  settings.changeSettings(store, {targetLang: 'ja'});
  const stored = JSON.parse(map.get('ql_settings'));
  assert.deepEqual([stored.engine, stored.deeplKey, stored.glossary, stored.ballSize, stored.targetLang],
      ['deepl', 'dk', [{src: 'a', dst: 'b'}], 120, 'ja']);
  assert.deepEqual(Object.keys(stored).slice(0, 10), Object.keys(mainCopy), 'a first record keeps its members\' order');
  assert.deepEqual(settings.readSettings(store), stored);
});

test('failures in words the user can act on', () => {
  const cases = [
    ['请求超时（12 秒），请检查网络/系统代理', '请求超时，请稍后重试'],
    ['网络连接失败（Could not connect to server）。若需代理，请确认系统代理已开启', '网络连接失败，请检查网络后重试'],
    [new Error('Request TIMED OUT'), '请求超时，请稍后重试'],
    [new Error('Failed to fetch'), '网络连接失败，请检查网络后重试'],
    ['You are OFFLINE', '网络连接失败，请检查网络后重试'],
    ['connection reset, timeout', '请求超时，请稍后重试'],
    ['请先在设置中填写 DeepL API Key', '请先在设置中填写 DeepL API Key'],
    ['DeepL 返回 403 Forbidden', 'DeepL 返回 403 Forbidden'],
    [undefined, '未知错误'],
    [null, '未知错误'],
    ['', '未知错误'],
    [42, '42'],
    // A failed backup chain: each distinct text once, in the order they came.
    ['error decoding response body；备用链路也不可用：error decoding response body；免费接口冷却中，请稍后再试；error decoding response body',
      '翻译服务返回的内容无法识别，请稍后重试或换用其他翻译引擎；备用链路也不可用：免费接口冷却中，请稍后再试'],
    ['有道返回 500；备用链路也不可用：有道返回 500；有道返回 500', '有道返回 500；备用链路也不可用'],
    ['有道返回 500；备用链路也不可用：官方代理返回 502；Google 返回 429',
      '有道返回 500；备用链路也不可用：官方代理返回 502；Google 返回 429'],
    ['A；B 的一部分', 'A；B 的一部分'],
  ];
  for (const [error, shown] of cases) assert.equal(rules.friendlyTranslationError(error), shown, String(error));
});

test('answers: what counts as a failure, and the meta line', () => {
  assert.equal(rules.answerFailure(null), '未知错误');
  assert.equal(rules.answerFailure(undefined), '未知错误');
  assert.equal(rules.answerFailure({error: 'quota used up'}), 'quota used up');
  assert.equal(rules.answerFailure({text: 'x', error: ''}), '未知错误');
  assert.equal(rules.answerFailure({text: '', detected: '', engine: ''}), null, 'an empty translation is still one');
  assert.equal(rules.metaLine({text: 't', detected: 'en', engine: '免费翻译'}), '检测语言 en · 免费翻译');
  assert.equal(rules.metaLine({text: 't', detected: '', engine: 'DeepL'}), 'DeepL');
  assert.equal(rules.metaLine({text: 't', detected: 'ja', engine: ''}), '检测语言 ja · 翻译完成');
  assert.equal(rules.metaLine({text: 't'}), '翻译完成');
});

test('a translation of only the start of the text is named by its length', () => {
  const cases = [
    [{text: 't', translatedChars: 5000}, '仅翻译了前 5000 字'],
    [{text: 't'}, ''],
    [{text: 't', translatedChars: 0}, ''],
    [{text: 't', translatedChars: '5000'}, ''],
    [{text: 't', translatedChars: 2.5}, ''],
    [null, ''],
  ];
  for (const [answer, note] of cases) assert.equal(rules.partialNote(answer), note, JSON.stringify(answer));
});

test('the output shows at most 20 000 characters, a surrogate pair counted as one and never split', () => {
  const limit = rules.SHOWN_OUTPUT_CHARS;
  assert.equal(limit, 20000);
  const x = (n) => 'x'.repeat(n);
  const cases = [
    // [text, shown, cut]
    ['', '', false],
    [x(limit), x(limit), false],
    [x(limit + 1), x(limit), true],
    ['😀'.repeat(limit), '😀'.repeat(limit), false],
    ['😀'.repeat(limit) + 'y', '😀'.repeat(limit), true],
    [x(limit - 1) + '😀' + 'y', x(limit - 1) + '😀', true],
    [x(limit) + '\ud83d', x(limit), true],
    [x(limit - 1) + '\ud83d' + 'y', x(limit - 1) + '\ud83d', true],  // a lone half is one character
  ];
  for (const [input, text, cut] of cases) {
    const shown = rules.shownOutput(input);
    assert.deepEqual([shown.text.length, shown.text === text, shown.cut], [text.length, true, cut],
        `${input.length} units ending ${JSON.stringify(input.slice(-3))}`);
  }
  assert.equal(rules.cutOutputNote(), '译文过长，仅显示前 20000 字，复制可得全文');
});

// The native side takes at most 1 MiB of UTF-8 in one translation; the page says so first,
// in its own words, counting bytes as the native side does.
test('a text over 1 MiB of UTF-8 is named too long with its size and the most allowed', () => {
  const MiB = 1048576;
  const notice = (bytes) => '原文过长（' + bytes + ' 字节），一次最多可翻译 1048576 字节' +
      '（1 MB，约 35 万个汉字或 100 万个英文字母），请分段翻译';
  const cases = [
    ['ASCII, exactly 1 MiB', 'a'.repeat(MiB), null],
    ['ASCII, one byte more', 'a'.repeat(MiB + 1), notice(MiB + 1)],
    ['Chinese, 3 bytes each, at the bound', '中'.repeat(349525) + 'a', null],
    ['Chinese, one byte over', '中'.repeat(349525) + 'ab', notice(MiB + 1)],
    ['two-byte letters over', 'é'.repeat(MiB / 2 + 1), notice(MiB + 2)],
    ['emoji: a pair of surrogates is 4 bytes', '😀'.repeat(MiB / 4), null],
    ['emoji over', '😀'.repeat(MiB / 4) + 'a', notice(MiB + 1)],
    ['lone surrogates count as 3', '\ud800'.repeat(349526), notice(349526 * 3)],
    ['far over', 'x'.repeat(3 * MiB), notice(3 * MiB)],
    ['short', 'hello', null],
  ];
  for (const [name, text, expected] of cases) {
    assert.equal(engine.tooLongNotice(text), expected, name);
    // Node's own UTF-8 count agrees (it too takes a lone surrogate as U+FFFD).
    assert.equal(Buffer.byteLength(text) > MiB, expected !== null, name);
  }
  assert.equal(engine.MAX_TEXT_BYTES, MiB);
});

test('translating back: Chinese to English, everything else to Simplified Chinese', () => {
  assert.equal(rules.reverseTarget('zh-CN'), 'en');
  assert.equal(rules.reverseTarget('zh-TW'), 'en');
  for (const to of ['en', 'ja', 'vi', 'unknown', undefined]) assert.equal(rules.reverseTarget(to), 'zh-CN');
});
