// The page's translation lists (`ql_history`, `ql_favs`): newest first, at most 200 entries.
// The main and quick windows both show and change them, so every change is made to the list
// as stored at that moment, and each window's copy follows the other's writes.
(function (root) {
  'use strict';

  const HISTORY_KEY = 'ql_history';
  const FAVS_KEY = 'ql_favs';
  const LIST_LIMIT = 200;

  const asList = (value) => (Array.isArray(value) ? value : []);

  // onChange(items, writer) runs whenever the page's copy changed (the views redraw there);
  // writer says who wrote the list: 'here' (this page), 'elsewhere' (another page), or null
  // when the copy only caught up with what was stored. A write that fails (storage full)
  // throws to the caller and leaves the page's copy as it was. A stored value that is not a
  // list reads as an empty one, which the next write replaces.
  function createRecordList(store, key, onChange) {
    let items = asList(store.read(key, []));
    const told = (writer) => {
      if (onChange) onChange(items, writer);
    };
    const edit = (change) => {
      const before = items;
      let wrote = false;
      items = store.editList(key, (stored) => {
        const next = change(stored);
        wrote = next !== stored;
        return next;
      });
      if (items !== before) told(wrote ? 'here' : null);
    };
    if (typeof store.watch === 'function') {
      store.watch(key, () => {
        items = asList(store.read(key, []));
        told('elsewhere');
      });
    }
    return {
      get items() { return items; },
      add(item) {
        edit((stored) => [Object.assign({}, item)].concat(stored).slice(0, LIST_LIMIT));
      },
      // Drops every stored entry the predicate picks; nothing is written when none matched.
      remove(picks) {
        edit((stored) => {
          const kept = stored.filter((entry) => !picks(entry));
          return kept.length === stored.length ? stored : kept;
        });
      },
      // The whole list at once, entries as they are (an undo puts back what was stored, a
      // favourites sync brings the list merged with `current()`).
      replace(next) {
        edit(() => next.slice(0, LIST_LIMIT));
      },
      // The list as stored now, whichever window wrote it last.
      current() {
        edit((stored) => stored);
        return items;
      },
    };
  }

  const api = {HISTORY_KEY, FAVS_KEY, LIST_LIMIT, createRecordList};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).records = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
