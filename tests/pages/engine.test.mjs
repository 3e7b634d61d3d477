import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const engine = require('../../ui/engine.js');

test('LANGS: every language in its fixed order with its Chinese name', () => {
  assert.deepEqual(Object.entries(engine.LANGS), [
    ['auto', '自动检测'], ['zh-CN', '简体中文'], ['zh-TW', '繁体中文'], ['en', '英语'], ['ja', '日语'],
    ['ko', '韩语'], ['fr', '法语'], ['de', '德语'], ['ru', '俄语'], ['es', '西班牙语'], ['th', '泰语'],
    ['vi', '越南语'],
  ]);
  assert.ok(Object.isFrozen(engine.LANGS));
});

test('targets: eleven languages in table order, never detection', () => {
  const targets = engine.targetLanguages();
  assert.equal(targets.length, 11);
  assert.deepEqual(targets.map((t) => t.code), Object.keys(engine.LANGS).slice(1));
  assert.ok(!targets.some((t) => t.code === 'auto' || t.name === '自动检测'));
});

test('code to name: the table name, else the code itself', () => {
  assert.equal(engine.langName('zh-TW'), '繁体中文');
  assert.equal(engine.langName('pt'), 'pt');
  assert.equal(engine.langName('toString'), 'toString', 'not a member of every object');
  assert.equal(engine.langName(undefined), undefined);
});

test('the stored engine: absent, empty and the retired "mymemory" read as "google"', () => {
  for (const stored of [null, {}, {engine: ''}, {engine: 'mymemory'}]) {
    assert.equal(engine.storedEngine(stored), 'google', JSON.stringify(stored));
  }
  assert.equal(engine.storedEngine({engine: 'deepl'}), 'deepl');
  assert.equal(engine.storedEngine({engine: 'openai'}), 'openai');
});

test('request settings: member order, keys from the stored record, glossary always a list', () => {
  const stored = {syncBase: 'x', deeplKey: 'dk', openaiKey: 'ok', openaiBase: 'ob', openaiModel: 'om',
    glossary: [{src: 'a', dst: 'b'}], engine: 'deepl', profile: 'academic', targetLang: 'ja'};
  const settings = engine.requestSettings(stored, {engine: 'google', targetLang: 'en', profile: 'developer'});
  assert.equal(JSON.stringify(settings), JSON.stringify({engine: 'google', sourceLang: 'auto', targetLang: 'en',
    deeplKey: 'dk', openaiKey: 'ok', openaiBase: 'ob', openaiModel: 'om', profile: 'developer',
    glossary: [{src: 'a', dst: 'b'}]}));
  // Absent members stay absent on the wire (native code refuses null ones).
  const bare = engine.requestSettings({glossary: 'not a list'}, {engine: 'google', targetLang: 'zh-CN', profile: 'general'});
  assert.equal(JSON.stringify(bare),
      '{"engine":"google","sourceLang":"auto","targetLang":"zh-CN","profile":"general","glossary":[]}');
});

test('a stored member a translation cannot read takes its default; the rest is read as stored', () => {
  const good = {src: 'a', dst: 'b'};
  const cases = [
    // stored record, unreadable members, request members that differ from a clean request
    [{deeplKey: 5, openaiKey: 'ok'}, ['deeplKey'], {openaiKey: 'ok'}],
    [{openaiBase: null, openaiModel: ['m'], targetLang: 7}, ['targetLang', 'openaiBase', 'openaiModel'], {}],
    [{engine: {}, profile: false}, ['engine', 'profile'], {}],
    [{glossary: [good, {src: 5, dst: 'x'}, ['c', 'd'], ['e', 'f', 'g'], 'h', null, {dst: 'i'}]}, ['glossary'],
      {glossary: [good, ['c', 'd'], {dst: 'i'}]}],
    [{glossary: {a: 1}}, ['glossary'], {}],
    [{glossary: [good], deeplKey: '', syncBase: 9, ballSize: 'big'}, [], {deeplKey: '', glossary: [good]}],
  ];
  for (const [stored, unreadable, members] of cases) {
    assert.deepEqual(engine.unreadableSettings(stored), unreadable, JSON.stringify(stored));
    const request = engine.requestSettings(stored, {engine: 'google', targetLang: 'en', profile: 'general'});
    assert.deepEqual(JSON.parse(JSON.stringify(request)),
        {engine: 'google', sourceLang: 'auto', targetLang: 'en', ...members, profile: 'general',
          glossary: members.glossary || []}, JSON.stringify(stored));
  }
  assert.deepEqual(engine.unreadableSettings(null), []);
  // What the page itself passes is held to the same rule.
  const passed = engine.requestSettings({}, {engine: 5, targetLang: null, profile: {}});
  assert.equal(JSON.stringify(passed), '{"sourceLang":"auto","glossary":[]}');
  assert.equal(engine.storedEngine({engine: 5}), 'google');
  assert.deepEqual([engine.storedProfile({profile: 5}), engine.storedProfile({profile: 'academic'}),
    engine.storedProfile(null)], ['general', 'academic', 'general']);
  for (const member of Object.keys(engine.SETTING_NAMES)) assert.ok(engine.SETTING_NAMES[member], member);
});

test('routing rule of each page', () => {
  const R = engine.ROUTES;
  const ask = (page, s, text) => engine.routeRequest(page, {engine: 'google', ...s}, text);
  const overBound = 'a'.repeat(engine.MAX_TEXT_BYTES + 1);
  const tooLong = {route: R.refused, error: engine.tooLongNotice(overBound), final: true};
  const cases = [
    // page, settings, expected
    ['main', {engine: 'openai', openaiKey: ''}, {route: R.vendorAi}],
    ['main', {engine: 'openai'}, {route: R.vendorAi}],
    ['main', {engine: 'openai', openaiKey: '  '}, {route: R.native}],
    ['main', {engine: 'openai', openaiKey: 'sk'}, {route: R.native}],
    ['main', {engine: 'deepl', deeplKey: ''}, {route: R.refused, error: '请先在设置中填写 DeepL API Key'}],
    ['main', {engine: 'deepl', deeplKey: ' '}, {route: R.native}],
    ['main', {engine: 'deepl', deeplKey: 'k:fx'}, {route: R.native}],
    ['main', {engine: 'google', deeplKey: '', openaiKey: ''}, {route: R.native}],
    ['float', {engine: 'openai', openaiKey: ' \t'}, {route: R.vendorAi}],
    ['float', {engine: 'deepl', deeplKey: '  '}, {route: R.refused, error: 'DeepL 翻译需要在设置中填写 API Key'}],
    ['float', {engine: 'deepl', deeplKey: 'k'}, {route: R.native}],
    ['inplace', {engine: 'openai'}, {route: R.vendorAi}],
    ['inplace', {engine: 'deepl', deeplKey: '\n'}, {route: R.refused, error: 'DeepL 翻译需要在设置中填写 API Key'}],
    ['inplace', {engine: 'youdao'}, {route: R.native}],
    // What native code would refuse, every page refuses first in its own words; the vendor's
    // AI and a missing key keep their own answers.
    ['main', {engine: 'google'}, tooLong, overBound],
    ['float', {engine: 'deepl', deeplKey: 'k'}, tooLong, overBound],
    ['inplace', {engine: 'google'}, tooLong, overBound],
    ['inplace', {engine: 'google'}, {route: R.native}, 'a'.repeat(engine.MAX_TEXT_BYTES)],
    ['float', {engine: 'openai'}, {route: R.vendorAi}, overBound],
    ['main', {engine: 'deepl', deeplKey: ''}, {route: R.refused, error: '请先在设置中填写 DeepL API Key'}, overBound],
  ];
  for (const [page, settings, expected, text] of cases) {
    assert.deepEqual(ask(page, settings, text), expected, `${page} ${JSON.stringify(settings)} ${text ? text.length : ''}`);
  }
  assert.throws(() => engine.routeRequest('overlay', {engine: 'google'}), /unknown page/);
});

test('target select: one option per target, the stored code selected, an unknown code shows the first', () => {
  // A small stand-in for the DOM pieces the helper touches.
  const doc = {createElement: () => ({value: '', textContent: '', selected: false})};
  const select = {ownerDocument: doc, options: ['stale'], replaceChildren() { this.options = []; },
    appendChild(o) { this.options.push(o); }};
  engine.fillTargetSelect(select, 'ko');
  assert.equal(select.options.length, 11);
  assert.deepEqual(select.options.filter((o) => o.selected).map((o) => o.value), ['ko']);
  assert.equal(select.options[0].textContent, '简体中文');
  engine.fillTargetSelect(select, 'auto');
  assert.deepEqual(select.options.filter((o) => o.selected), [], 'nothing selected: the first shows');
});
