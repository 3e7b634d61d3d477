// The page's translation lists (`ql_history`, `ql_favs`): read once at start, newest first,
// at most 200 entries, written whole on every change.
(function (root) {
  'use strict';

  const HISTORY_KEY = 'ql_history';
  const FAVS_KEY = 'ql_favs';
  const LIST_LIMIT = 200;

  // onChange runs after a successful write (the views redraw there). A write that fails
  // (storage full) throws to the caller; the page's memory already holds the change. A stored
  // value that is not a list reads as an empty one, which the next write replaces.
  function createRecordList(store, key, onChange) {
    let items = store.read(key, []);
    if (!Array.isArray(items)) items = [];
    function commit(next) {
      items = next;
      store.write(key, items);
      if (onChange) onChange(items);
    }
    return {
      get items() { return items; },
      add(item) {
        commit([Object.assign({}, item)].concat(items).slice(0, LIST_LIMIT));
      },
      // Drops every entry the predicate picks; nothing is written when none matched.
      remove(picks) {
        const kept = items.filter((entry) => !picks(entry));
        if (kept.length !== items.length) commit(kept);
      },
      // The whole list at once, entries as they are (an undo puts back what was stored, a
      // favourites sync brings the merged list).
      replace(next) {
        commit(next.slice(0, LIST_LIMIT));
      },
    };
  }

  const api = {HISTORY_KEY, FAVS_KEY, LIST_LIMIT, createRecordList};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).records = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
