// The page's translation lists (`ql_history`, `ql_favs`): newest first, at most 200 entries.
// The main and quick windows both show and change them, so every change is made to the list
// as stored at the moment of the write, and each window's copy follows the other's writes.
//
// What they may hold, so that the history always fits in the origin's web storage (about
// 5 MB, shared with the settings and the favourites): a history entry keeps at most
// HISTORY_TEXT_LIMIT characters of its source and of its translation, and says so (`cut`);
// 200 such entries take under 2 MB. A favourite is kept whole, and the favourites together
// keep within FAVS_CHAR_LIMIT characters: a favourite past that, or one storage refuses, is
// not added, and the caller hears why.
//
// The history is a rolling record: the origin's storage may still be full (favourites or a
// glossary that hold most of it, entries kept whole by an earlier build), and then a new entry
// takes the place of the oldest ones rather than be lost. The entries it keeps are cut to the
// limit on the way, and the caller hears what went (`dropped`, `cut`).
(function (root) {
  'use strict';

  const HISTORY_KEY = 'ql_history';
  const FAVS_KEY = 'ql_favs';
  const LIST_LIMIT = 200;
  const HISTORY_TEXT_LIMIT = 2000;
  const FAVS_CHAR_LIMIT = 1400000;
  const CUT_NOTE = '文本过长，历史中只保留了前 ' + HISTORY_TEXT_LIMIT + ' 字';
  const FAVS_FULL = '收藏已达容量上限（约 ' + Math.round(FAVS_CHAR_LIMIT / 10000) + ' 万字），请先取消一些收藏';

  const overLimit = (item) => !!item && typeof item === 'object' &&
      ['src', 'dst'].some((member) => typeof item[member] === 'string' && item[member].length > HISTORY_TEXT_LIMIT);

  // The entry as the history keeps it: a copy, its texts cut to the limit.
  function historyEntry(item) {
    const entry = Object.assign({}, item);
    let cut = false;
    for (const member of ['src', 'dst']) {
      if (typeof entry[member] === 'string' && entry[member].length > HISTORY_TEXT_LIMIT) {
        entry[member] = entry[member].slice(0, HISTORY_TEXT_LIMIT);
        cut = true;
      }
    }
    if (cut) entry.cut = true;
    return entry;
  }

  class ListFull extends Error {
    constructor(message, reason = message) {
      super(message);
      this.name = 'StorageRefused';
      this.reason = reason;
    }
  }

  const NO_ROOM_LEFT = '本地存储已满（约 5 MB 上限），删去全部旧历史也放不下这一条，可取消一些收藏或精简术语表后再试';

  // What a history that made room for a new entry says, once: empty when nothing went.
  function roomNote({dropped = 0, cut = 0} = {}) {
    if (dropped === 0 && cut === 0) return '';
    const parts = [];
    if (dropped > 0) parts.push('已删去最早的 ' + dropped + ' 条历史记录');
    if (cut > 0) parts.push(cut + ' 条过长的旧记录只保留了前 ' + HISTORY_TEXT_LIMIT + ' 字');
    return '本地存储已满（约 5 MB 上限），' + parts.join('，') + '；之后新记录会替换最早的记录';
  }

  // Stores, through tryStore, the new entry first and as many of the older entries after it as
  // the quota takes: every older entry cut to the limit first, then the oldest dropped until
  // it fits (each entry more needs more room, so the count that fits is found by halving, in
  // a few writes rather than one an entry). Tells made what it cost; null when not even the
  // new entry goes in.
  function fitNewest(list, tryStore, made) {
    const [fresh, ...older] = list;
    const kept = older.map((item) => (overLimit(item) ? historyEntry(item) : item));
    const cut = older.filter(overLimit).length;
    const withOlder = (count) => [fresh].concat(kept.slice(0, count));
    if (cut > 0 && tryStore(withOlder(kept.length))) {
      Object.assign(made, {dropped: 0, cut});
      return withOlder(kept.length);
    }
    let fits = -1;
    for (let low = 0, high = kept.length - 1; low <= high;) {
      const middle = (low + high) >> 1;
      if (tryStore(withOlder(middle))) {
        fits = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    if (fits < 0) return null;
    // Only what is still in the list counts as cut.
    Object.assign(made, {dropped: kept.length - fits, cut: older.slice(0, fits).filter(overLimit).length});
    return withOlder(fits);
  }

  const asList = (value) => (Array.isArray(value) ? value : []);

  // onChange(items, writer) runs whenever the page's copy changed (the views redraw there);
  // writer says who wrote the list: 'here' (this page), 'elsewhere' (another page), or null
  // when the copy only caught up with what was stored. Every change resolves once it is
  // stored; one that is refused (storage full, a disk that takes no write, the favourites'
  // limit) rejects with the reason and leaves the page's copy as stored. A stored value that
  // is not a list reads as an empty one, which the next write replaces.
  // options: entry (how an added entry is kept), maxChars (the list's JSON text at most),
  // rolling (an addition the quota refuses drops the oldest entries until it fits).
  function createRecordList(store, key, onChange,
      {entry = (item) => Object.assign({}, item), maxChars = Infinity, rolling = false} = {}) {
    let items = asList(store.read(key, []));
    const told = (writer) => {
      if (onChange) onChange(items, writer);
    };
    // change(stored) gives the next list, made from the list as stored when the write happens.
    function edit(change, checked = false, makeRoom = null) {
      return store.editList(key, (stored) => {
        const next = change(stored);
        if (next === stored) return stored;
        const list = next.slice(0, LIST_LIMIT);
        if (checked && JSON.stringify(list).length > maxChars) throw new ListFull(FAVS_FULL);
        return list;
      }, (stored) => {
        items = stored;
        told('here');
      }, makeRoom);
    }
    if (typeof store.watch === 'function') {
      store.watch(key, () => {
        items = asList(store.read(key, []));
        told('elsewhere');
      });
    }
    return {
      get items() { return items; },
      // A promise of what it cost: {dropped, cut}, both 0 unless a rolling list made room.
      add(item) {
        const kept = entry(item);
        const made = {dropped: 0, cut: 0};
        const makeRoom = rolling ? (list, tryStore) => fitNewest(list, tryStore, made) : null;
        return edit((stored) => [kept].concat(stored), true, makeRoom).then(() => made, (error) => {
          if (rolling && error && error.full) throw new ListFull('未能保存：' + NO_ROOM_LEFT, NO_ROOM_LEFT);
          throw error;
        });
      },
      // Drops every stored entry the predicate picks; nothing is written when none matched.
      remove(picks) {
        return edit((stored) => {
          const kept = stored.filter((existing) => !picks(existing));
          return kept.length === stored.length ? stored : kept;
        });
      },
      // The whole list at once, entries as they are (an undo puts back what was stored).
      replace(next) {
        return edit(() => next.slice());
      },
      // The list made into make(stored) from the list as stored when the write happens (a
      // favourites sync merges there); make answers a new list.
      update(make) {
        return edit((stored) => make(stored.slice()));
      },
      // The list as stored now, whichever window wrote it last.
      current() {
        const now = asList(store.read(key, []));
        if (JSON.stringify(now) !== JSON.stringify(items)) {
          items = now;
          told(null);
        }
        return items;
      },
    };
  }

  const api = {HISTORY_KEY, FAVS_KEY, LIST_LIMIT, HISTORY_TEXT_LIMIT, FAVS_CHAR_LIMIT, CUT_NOTE, FAVS_FULL,
    NO_ROOM_LEFT, historyEntry, roomNote, createRecordList};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).records = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
