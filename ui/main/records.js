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

  const asList = (value) => (Array.isArray(value) ? value : []);

  // onChange(items, writer) runs whenever the page's copy changed (the views redraw there);
  // writer says who wrote the list: 'here' (this page), 'elsewhere' (another page), or null
  // when the copy only caught up with what was stored. Every change resolves once it is
  // stored; one that is refused (storage full, a disk that takes no write, the favourites'
  // limit) rejects with the reason and leaves the page's copy as stored. A stored value that
  // is not a list reads as an empty one, which the next write replaces.
  // options: entry (how an added entry is kept), maxChars (the list's JSON text at most).
  function createRecordList(store, key, onChange, {entry = (item) => Object.assign({}, item), maxChars = Infinity} = {}) {
    let items = asList(store.read(key, []));
    const told = (writer) => {
      if (onChange) onChange(items, writer);
    };
    // change(stored) gives the next list, made from the list as stored when the write happens.
    function edit(change, checked = false) {
      return store.editList(key, (stored) => {
        const next = change(stored);
        if (next === stored) return stored;
        const list = next.slice(0, LIST_LIMIT);
        if (checked && JSON.stringify(list).length > maxChars) throw new ListFull(FAVS_FULL);
        return list;
      }, (stored) => {
        items = stored;
        told('here');
      });
    }
    if (typeof store.watch === 'function') {
      store.watch(key, () => {
        items = asList(store.read(key, []));
        told('elsewhere');
      });
    }
    return {
      get items() { return items; },
      add(item) {
        const kept = entry(item);
        return edit((stored) => [kept].concat(stored), true);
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
    historyEntry, createRecordList};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).records = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
