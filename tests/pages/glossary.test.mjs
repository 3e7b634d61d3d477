// The glossary's text form: which lines are entries, what Save keeps, the badge count, and
// merging preset terms without repeating a source.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const glossary = require('../../ui/main/glossary.js');
const presets = require('../../ui/presets.js');

test('each line of the text format, as a table', () => {
  const cases = [
    ['a = b', {src: 'a', dst: 'b'}],
    ['  鲁棒性=Robustness  ', {src: '鲁棒性', dst: 'Robustness'}],
    ['c=d=e', {src: 'c', dst: 'd=e'}],
    ['f =', {src: 'f', dst: ''}],
    ['= x', null],
    ['  =x', null],
    ['# a = b', null],
    ['   # note', null],
    ['', null],
    ['   ', null],
    ['no sign', null],
    ['a # b = c', {src: 'a # b', dst: 'c'}],
  ];
  for (const [line, parsed] of cases) assert.deepEqual(glossary.parseLine(line), parsed, JSON.stringify(line));
});

test('six lines save as two entries; the badge counts the lines that are entries', () => {
  const text = '# comment\na = b\n=x\nc=d=e\nf =\n';
  assert.deepEqual(glossary.parseGlossary(text), [{src: 'a', dst: 'b'}, {src: 'c', dst: 'd=e'}]);
  assert.equal(glossary.entriesOf(text).length, 3, 'the line "f =" counts while editing');
  assert.equal(glossary.badgeText(2), '2 个术语已启用');
  assert.deepEqual(glossary.parseGlossary('a = 1\r\na = 2\rb = 3'),
      [{src: 'a', dst: '1'}, {src: 'a', dst: '2'}, {src: 'b', dst: '3'}], 'duplicates stay; any line break');
});

test('the stored glossary shows as one line per entry; members that are no entries are left out', () => {
  const stored = [{src: 'a', dst: 'b'}, null, {src: 'x'}, 'y', {src: 'c', dst: 'd=e'}];
  assert.equal(glossary.formatGlossary(stored), 'a = b\nc = d=e');
  assert.equal(glossary.shownTerms(stored).length, 2);
  assert.equal(glossary.formatGlossary({}), '');
  assert.deepEqual(glossary.parseGlossary(glossary.formatGlossary(stored)), [{src: 'a', dst: 'b'}, {src: 'c', dst: 'd=e'}]);
});

test('merging a pack: new sources under a head line, none twice, letter case ignored', () => {
  const terms = [{src: 'API', dst: 'x'}, {src: 'Cache', dst: 'Cache'}, {src: 'cache', dst: 'again'},
    {src: '', dst: 'no source'}, {src: 'empty', dst: ' '}, {src: ' Queue ', dst: ' 队列 '}];
  const first = glossary.appendTerms('  api = 接口\n', terms, '开发');
  assert.equal(first.added, 2);
  assert.equal(first.text, 'api = 接口\n\n# ── 开发 ──\nCache = Cache\nQueue = 队列');
  const again = glossary.appendTerms(first.text, terms, '开发');
  assert.deepEqual(again, {text: first.text, added: 0}, 'the second import adds nothing');
  assert.deepEqual(glossary.appendTerms('', [{src: 'a', dst: 'b'}], 'P'), {text: '# ── P ──\na = b', added: 1});
});

test('every preset pack imports whole into an empty glossary, and a second round adds nothing', () => {
  let text = '';
  let total = 0;
  for (const pack of presets.PACKS) {
    const merged = glossary.appendTerms(text, pack.terms, pack.name);
    assert.equal(merged.added, pack.terms.length, pack.name);
    text = merged.text;
    total += merged.added;
  }
  assert.equal(glossary.parseGlossary(text).length, total);
  for (const pack of presets.PACKS) assert.equal(glossary.appendTerms(text, pack.terms, pack.name).added, 0);
  assert.equal(glossary.termLines(presets.PACKS[0].terms.slice(0, 2)), '保护壳 = Protective Case\n钢化膜 = Tempered Glass Screen Protector');
});
