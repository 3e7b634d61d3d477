// The page's translation lists (`ql_history`, `ql_favs`): read once at start, newest first,
// at most 200 entries, written whole on every change.
//
// What they may hold, so that the history always fits in the origin's web storage (about
// 5 MB, shared with the settings and the favourites): a history entry keeps at most
// HISTORY_TEXT_LIMIT characters of its source and of its translation, and says so (`cut`);
// 200 such entries take under 2 MB. A favourite is kept whole, and the favourites together
// keep within FAVS_CHAR_LIMIT characters: a favourite past that, or one storage refuses, is
// not added, and the caller hears why.
(function (root) {
  'use strict';

  const HISTORY_KEY = 'ql_history';
  const FAVS_KEY = 'ql_favs';
  const LIST_LIMIT = 200;
  const HISTORY_TEXT_LIMIT = 2000;
  const FAVS_CHAR_LIMIT = 1400000;
  const CUT_NOTE = '文本过长，历史中只保留了前 ' + HISTORY_TEXT_LIMIT + ' 字';
  const FAVS_FULL = '收藏已达容量上限（约 ' + Math.round(FAVS_CHAR_LIMIT / 10000) + ' 万字），请先取消一些收藏';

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
    constructor(message) {
      super(message);
      this.name = 'StorageRefused';
      this.reason = message;
    }
  }

  // onChange runs after a successful write (the views redraw there). Every change resolves
  // once it is stored; one that is refused (storage full, a disk that takes no write, the
  // favourites' limit) rejects with the reason and leaves the list as stored. A stored value
  // that is not a list reads as an empty one, which the next write replaces.
  // options: entry (how an added entry is kept), maxChars (the list's JSON text at most).
  function createRecordList(store, key, onChange, {entry = (item) => Object.assign({}, item), maxChars = Infinity} = {}) {
    let items = store.read(key, []);
    if (!Array.isArray(items)) items = [];
    // change(list) gives the next list; it is applied to the list as it is when the write
    // happens, so changes that overlap keep each other.
    function commit(change, checked = false) {
      const next = () => {
        const list = change(items).slice(0, LIST_LIMIT);
        if (checked && JSON.stringify(list).length > maxChars) throw new ListFull(FAVS_FULL);
        return list;
      };
      try {
        return store.commit(key, next, (stored) => {
          items = stored;
          if (onChange) onChange(items);
        });
      } catch (error) {
        return Promise.reject(error);
      }
    }
    return {
      get items() { return items; },
      add(item) {
        const kept = entry(item);
        return commit((list) => [kept].concat(list), true);
      },
      // Drops every entry the predicate picks; nothing is written when none matched.
      remove(picks) {
        if (!items.some((existing) => picks(existing))) return Object.assign(Promise.resolve(items), {settled: true});
        return commit((list) => list.filter((existing) => !picks(existing)));
      },
      // The whole list at once, entries as they are (an undo puts back what was stored, a
      // favourites sync brings the merged list).
      replace(next) {
        return commit(() => next);
      },
    };
  }

  const api = {HISTORY_KEY, FAVS_KEY, LIST_LIMIT, HISTORY_TEXT_LIMIT, FAVS_CHAR_LIMIT, CUT_NOTE, FAVS_FULL,
    historyEntry, createRecordList};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).records = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
