// The history and favourites rules without a page: the 200-entry lists, removing a favourite,
// clearing with its 6 s undo, drawable entries and the time format.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {createStore} = require('../../ui/store.js');
const records = require('../../ui/main/records.js');
const rules = require('../../ui/main/history_rules.js');

function memoryStore(initial = {}) {
  const map = new Map(Object.entries(initial));
  const storage = {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
  };
  return {map, store: createStore({storage, desktop: false, sealer: null})};
}

const entry = (i) => ({src: 'src' + i, dst: 'dst' + i, engine: 'e', to: 'en', time: 1000 + i});
const storedList = (map, key) => JSON.parse(map.get(key));

test('the 201st translation pushes the oldest entry out; the counter stays at 200', () => {
  const {map, store} = memoryStore();
  const history = records.createRecordList(store, 'ql_history');
  for (let i = 0; i < 201; i++) history.add(entry(i));
  const kept = storedList(map, 'ql_history');
  assert.equal(kept.length, 200);
  assert.equal(kept[0].src, 'src200', 'newest first');
  assert.equal(kept[199].src, 'src1', 'the oldest, src0, is gone');
  assert.equal(rules.historyCount(history.items), '历史已保留 200 条');
  assert.equal(rules.historyCount([]), '');
});

test('the counter counts the entries that are drawn, not what else is stored', () => {
  const cases = [
    [[entry(1), 'text', null], '历史已保留 1 条'],
    [[{src: 'a'}, 5, [entry(2)]], ''],
    [[entry(1), {...entry(2), time: 'yesterday'}, entry(3)], '历史已保留 2 条'],
  ];
  for (const [items, text] of cases) assert.equal(rules.historyCount(items), text, JSON.stringify(items));
});

test('a stored list that is not a list reads as empty and the next write replaces it', () => {
  for (const stored of ['{"src":"a"}', '"text"', 'not json', '42']) {
    const {map, store} = memoryStore({ql_favs: stored});
    const favs = records.createRecordList(store, 'ql_favs');
    assert.deepEqual(favs.items, [], stored);
    favs.add(entry(1));
    assert.deepEqual(storedList(map, 'ql_favs'), [entry(1)], stored);
  }
});

test('removing a favourite drops every entry with the same source and time, nothing else', () => {
  const twin = entry(5);
  const sameSrcOtherTime = {...entry(5), time: 9};
  const sameTimeOtherSrc = {...entry(5), src: 'other'};
  const {map, store} = memoryStore({ql_favs: JSON.stringify([twin, sameSrcOtherTime, twin, sameTimeOtherSrc])});
  const favs = records.createRecordList(store, 'ql_favs');
  favs.remove((e) => rules.sameEntry(e, twin));
  assert.deepEqual(storedList(map, 'ql_favs'), [sameSrcOtherTime, sameTimeOtherSrc]);
});

// The page around the clearer: a status line and the undo button, on mocked timers.
function clearerPage(t, initial) {
  if (!t.timersOn) t.mock.timers.enable({apis: ['setTimeout']});
  t.timersOn = true;
  const {map, store} = memoryStore({ql_history: JSON.stringify(initial)});
  const history = records.createRecordList(store, 'ql_history');
  const page = {
    status: 'earlier',
    undoShown: false,
    setStatus(text) { page.status = text; },
    statusText: () => page.status,
    showUndo(shown) { page.undoShown = shown; },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
  };
  return {map, history, page, clearer: rules.createHistoryClearer(history, page)};
}

test('clear, translate, undo within 6 s: the history from before the clear, without the new entry', (t) => {
  const before = [entry(2), entry(1)];
  const {map, history, page, clearer} = clearerPage(t, before);
  clearer.clear();
  assert.deepEqual(storedList(map, 'ql_history'), []);
  assert.equal(page.status, '历史记录已清空，可撤销');
  assert.equal(page.undoShown, true);
  history.add(entry(3));
  t.mock.timers.tick(5999);
  clearer.undo();
  assert.deepEqual(storedList(map, 'ql_history'), before);
  assert.equal(page.undoShown, false);
  assert.equal(page.status, '已恢复历史记录');
  t.mock.timers.tick(1500);
  assert.equal(page.status, '', 'the restored note goes after 1.5 s');
  t.mock.timers.tick(10000);
  clearer.undo();
  assert.deepEqual(storedList(map, 'ql_history'), before, 'a second undo does nothing');
});

test('clear, then 6 s: the undo is hidden, the note removed, and the list cannot come back', (t) => {
  const {map, page, clearer} = clearerPage(t, [entry(1)]);
  clearer.clear();
  t.mock.timers.tick(5999);
  assert.equal(page.undoShown, true);
  t.mock.timers.tick(1);
  assert.equal(page.undoShown, false);
  assert.equal(page.status, '');
  assert.equal(clearer.clearedHistory, null);
  clearer.undo();
  assert.deepEqual(storedList(map, 'ql_history'), []);
});

test('the expiry leaves a status line that says something else by then', (t) => {
  const {page, clearer} = clearerPage(t, [entry(1)]);
  clearer.clear();
  page.setStatus('完成');
  t.mock.timers.tick(6000);
  assert.equal(page.status, '完成');
  assert.equal(page.undoShown, false);
});

test('a second clear within 6 s starts the 6 s again; clearing an empty history does nothing', (t) => {
  const {history, page, clearer} = clearerPage(t, [entry(1)]);
  clearer.clear();
  t.mock.timers.tick(4000);
  history.add(entry(2));
  clearer.clear();
  t.mock.timers.tick(4000);
  assert.equal(page.undoShown, true, 'the first timer was cancelled');
  clearer.undo();
  assert.deepEqual(history.items, [entry(2)], 'the undo brings back what the last clear removed');

  const empty = clearerPage(t, []);
  empty.clearer.clear();
  assert.equal(empty.page.status, 'earlier');
  assert.equal(empty.page.undoShown, false);
});

test('only translation records are drawn; a synced favourite without a target is one', () => {
  const good = entry(1);
  const cases = [
    [good, true],
    [{src: 'a', dst: 'b', engine: 'e', time: 5}, true],
    [{src: 'a', dst: 'b', time: 5, to: null}, true],
    [null, false],
    ['text', false],
    [[1, 2], false],
    [{...good, src: 7}, false],
    [{...good, dst: undefined}, false],
    [{...good, time: '2025'}, false],
    [{...good, time: Infinity}, false],
    [{...good, time: 1e20}, false],
    [{...good, to: 5}, false],
    [{...good, engine: {}}, false],
  ];
  for (const [item, drawable] of cases) assert.equal(rules.isDrawable(item), drawable, JSON.stringify(item));
});

test('fmtTime: local year-month-day hour:minute, zero-padded, 24-hour clock', () => {
  const cases = [
    [new Date(2025, 2, 7, 9, 5).getTime(), '2025-03-07 09:05'],
    [new Date(2024, 11, 31, 23, 59, 59).getTime(), '2024-12-31 23:59'],
    [new Date(999, 0, 1, 0, 0).getTime(), '999-01-01 00:00'],
  ];
  for (const [ms, text] of cases) assert.equal(rules.fmtTime(ms), text);
});

// A history of 200 entries of the longest texts still fits the origin's storage (5 MiB, two
// bytes a character); a text past the limit is cut and the entry says so. Favourites stay
// whole; one past the favourites' limit is refused and the list stays as it was.
test('what the lists may hold: cut history texts, whole favourites within their limit', async () => {
  const {map, store} = memoryStore();
  const history = records.createRecordList(store, 'ql_history', null, {entry: records.historyEntry});
  const long = 'x'.repeat(150000);
  for (let i = 0; i < 200; i++) await history.add({src: long + i, dst: '译'.repeat(150000), engine: 'e', to: 'en', time: i});
  const kept = storedList(map, 'ql_history');
  assert.equal(kept.length, 200);
  assert.equal(kept[0].src.length, records.HISTORY_TEXT_LIMIT);
  assert.equal(kept[0].dst.length, records.HISTORY_TEXT_LIMIT);
  assert.equal(kept[0].cut, true);
  assert.ok(map.get('ql_history').length * 2 < 2 * 1024 * 1024, 'under 2 MiB');
  await history.add(entry(1));
  assert.equal('cut' in storedList(map, 'ql_history')[0], false, 'a short entry is kept as it is');

  const favs = records.createRecordList(store, 'ql_favs', null, {maxChars: records.FAVS_CHAR_LIMIT});
  const whole = {src: long, dst: long, engine: 'e', to: 'en', time: 1};
  let added = 0;
  let refusal = null;
  while (!refusal) {
    try {
      await favs.add({...whole, time: added});
      added += 1;
    } catch (error) {
      refusal = error;
    }
  }
  assert.equal(added, Math.floor(records.FAVS_CHAR_LIMIT / JSON.stringify(whole).length));
  assert.equal(refusal.message, records.FAVS_FULL);
  assert.equal(favs.items.length, added, 'the refused one is not in memory');
  assert.equal(storedList(map, 'ql_favs').length, added);
  assert.ok(storedList(map, 'ql_favs').every((f) => f.src === long), 'kept whole');
  const total = [...map.entries()].reduce((sum, [k, v]) => sum + (k.length + v.length) * 2, 0);
  assert.ok(total < 5 * 1024 * 1024, `both lists at their limits fit: ${total}`);
});

// With a disk to ask, changes that overlap each apply to the list as it is when they are
// written, and one the disk refuses leaves no trace while the next one goes in.
test('overlapping changes keep each other; a refused one leaves no trace', async () => {
  const map = new Map();
  const storage = {getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v))};
  let refuse = false;
  const store = createStore({storage, desktop: false, sealer: null,
    takesWrite: () => new Promise((resolve, reject) => setTimeout(() => (refuse ? reject('磁盘空间不足') : resolve()), 5))});
  const history = records.createRecordList(store, 'ql_history', null, {entry: records.historyEntry});
  await Promise.all([history.add(entry(1)), history.add(entry(2)), history.add(entry(3))]);
  assert.deepEqual(storedList(map, 'ql_history').map((e) => e.src), ['src3', 'src2', 'src1']);
  refuse = true;
  await assert.rejects(history.add(entry(4)), {message: '未能保存：磁盘空间不足'});
  assert.deepEqual(history.items.map((e) => e.src), ['src3', 'src2', 'src1']);
  refuse = false;
  await history.add(entry(5));
  assert.deepEqual(history.items.map((e) => e.src), ['src5', 'src3', 'src2', 'src1']);
});

// Web storage as WebKit counts it: every key and value of the origin, two bytes a character,
// within one quota.
function quotaStore(quotaBytes, initial = {}) {
  const map = new Map(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  const used = (except) => [...map.entries()].reduce((sum, [k, v]) => sum + (k === except ? 0 : (k.length + v.length) * 2), 0);
  const storage = {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => {
      if (used(k) + (k.length + String(v).length) * 2 > quotaBytes) {
        throw Object.assign(new Error('The quota has been exceeded.'), {name: 'QuotaExceededError', code: 22});
      }
      map.set(k, String(v));
    },
  };
  return {map, used, store: createStore({storage, desktop: false, sealer: null})};
}

const QUOTA = 5 * 1024 * 1024;
const sized = (i, chars) => ({src: 'old' + i + ' ' + 'x'.repeat(chars), dst: '译'.repeat(chars), engine: 'e', to: 'en', time: i});
// Favourites that take all the room the history leaves, but `room` bytes.
function favouritesFilling(history, room) {
  const historyBytes = ('ql_history'.length + JSON.stringify(history).length) * 2;
  const chars = (QUOTA - historyBytes - room) / 2 - 'ql_favs'.length - JSON.stringify([{src: 'f', dst: ''}]).length;
  return [{src: 'f', dst: 'y'.repeat(Math.floor(chars))}];
}

// The history is a rolling record: at the storage's quota a new entry takes the place of the
// oldest (as few as it must), entries kept whole by an earlier build are cut to the limit on
// the way, and the caller hears what went. What stays is what storage holds.
test('a history at the quota makes room for the new entry and says what went', async () => {
  const within = Array.from({length: 120}, (_, i) => sized(119 - i, 1500));
  const whole = Array.from({length: 30}, (_, i) => sized(29 - i, 20000));
  const fresh = {src: 'new ' + 'n'.repeat(1800), dst: '新'.repeat(1800), engine: 'e', to: 'en', time: 9999};
  const cases = [
    {name: 'entries within the limit: the oldest go', history: within, room: 200,
      made: (m) => m.dropped >= 1 && m.cut === 0},
    {name: 'entries kept whole: cut, none dropped', history: whole, room: 200, made: (m) => m.dropped === 0 && m.cut === 30},
    {name: 'a history with room: nothing goes', history: within, room: 20000, made: (m) => m.dropped === 0 && m.cut === 0},
  ];
  for (const c of cases) {
    const {map, used, store} = quotaStore(QUOTA, {ql_history: c.history, ql_favs: favouritesFilling(c.history, c.room)});
    const favsBefore = map.get('ql_favs');
    const history = records.createRecordList(store, 'ql_history', null, {entry: records.historyEntry, rolling: true});
    const made = await history.add(fresh);
    assert.ok(c.made(made), `${c.name}: ${JSON.stringify(made)}`);
    const kept = storedList(map, 'ql_history');
    assert.equal(kept[0].src, fresh.src, c.name);
    assert.equal(kept.length, c.history.length + 1 - made.dropped, c.name);
    assert.deepEqual(kept.slice(1).map((e) => e.time), c.history.slice(0, kept.length - 1).map((e) => e.time),
        `${c.name}: the oldest went, the order stays`);
    assert.ok(kept.every((e) => e.src.length <= records.HISTORY_TEXT_LIMIT && e.dst.length <= records.HISTORY_TEXT_LIMIT), c.name);
    assert.equal(kept.filter((e) => e.cut).length, made.cut, c.name);
    assert.deepEqual(history.items, kept, `${c.name}: the page's copy is what is stored`);
    assert.equal(map.get('ql_favs'), favsBefore, `${c.name}: nothing else is touched`);
    if (made.dropped > 0) {
      // As few as it must: the next-oldest entry back in would not fit.
      const next = records.historyEntry(c.history[kept.length - 1]);
      assert.ok(used() + (JSON.stringify(next).length + 1) * 2 > QUOTA, c.name);
    }
  }
});

test('a history that cannot make room, and other lists at the quota, change nothing and say what to do', async () => {
  const old = Array.from({length: 10}, (_, i) => sized(9 - i, 100));
  const {map, store} = quotaStore(QUOTA, {ql_history: old, ql_favs: favouritesFilling([], 100)});
  const before = new Map(map);
  const history = records.createRecordList(store, 'ql_history', null, {entry: records.historyEntry, rolling: true});
  await assert.rejects(history.add(sized(100, 1000)), {name: 'StorageRefused', message: '未能保存：' + records.NO_ROOM_LEFT});
  const favs = records.createRecordList(store, 'ql_favs', null, {maxChars: Infinity});
  await assert.rejects(favs.add(sized(101, 10)),
      {name: 'StorageRefused', message: '未能保存：本地存储已满（约 5 MB 上限），可取消一些收藏或清空历史后再试'});
  assert.deepEqual(map, before);
  assert.deepEqual(history.items, old);
});

test('what a history that made room says', () => {
  const cases = [
    [{dropped: 0, cut: 0}, ''],
    [{dropped: 3, cut: 0}, '本地存储已满（约 5 MB 上限），已删去最早的 3 条历史记录；之后新记录会替换最早的记录'],
    [{dropped: 0, cut: 2}, '本地存储已满（约 5 MB 上限），2 条过长的旧记录只保留了前 2000 字；之后新记录会替换最早的记录'],
    [{dropped: 1, cut: 4},
      '本地存储已满（约 5 MB 上限），已删去最早的 1 条历史记录，4 条过长的旧记录只保留了前 2000 字；之后新记录会替换最早的记录'],
  ];
  for (const [made, text] of cases) assert.equal(records.roomNote(made), text, JSON.stringify(made));
});
