// The history and favourites rules that need no page: which stored entries can be drawn, how
// their time reads, and clearing the history with its short-lived undo.
(function (root) {
  'use strict';

  const undoClear = typeof module === 'object' && module.exports ? require('./undo_clear.js') : root.QuorlinMain.undoClear;
  const UNDO_MS = undoClear.UNDO_MS;
  const CLEARED_TEXT = '历史记录已清空，可撤销';
  const RESTORED_TEXT = '已恢复历史记录';

  const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const optionalText = (v) => v === undefined || v === null || typeof v === 'string';

  // Entries come from storage that other pages and older versions wrote; one that is not a
  // translation record is left out of the list drawn (it stays stored until the next write).
  // Entries rebuilt by the cloud sync carry no target, so `to` may be absent.
  function isDrawable(item) {
    return isRecord(item) && typeof item.src === 'string' && typeof item.dst === 'string' &&
      Number.isFinite(item.time) && !Number.isNaN(new Date(item.time).getTime()) &&
      optionalText(item.to) && optionalText(item.engine);
  }

  // Two rows are the same favourite when their source and time agree.
  const sameEntry = (a, b) => isRecord(a) && a.time === b.time && a.src === b.src;

  const pad2 = (n) => String(n).padStart(2, '0');

  // Local time, for example 2025-03-07 09:05.
  function fmtTime(ms) {
    const d = new Date(ms);
    return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()) + ' ' +
      pad2(d.getHours()) + ':' + pad2(d.getMinutes());
  }

  // Counts what the list shows: stored entries that are no records are not drawn.
  function historyCount(items) {
    const shown = items.filter(isDrawable).length;
    return shown > 0 ? '历史已保留 ' + shown + ' 条' : '';
  }

  // Clear and undo over a record list. page: {setStatus, statusText, showUndo(shown),
  // setTimeout, clearTimeout}. A write that fails (storage full) throws from clear or undo.
  function createHistoryClearer(history, page) {
    const clearer = undoClear.createUndoableClear({
      isEmpty: () => history.items.length === 0,
      read: () => history.items,
      empty: () => history.replace([]),
      put: (items) => history.replace(items),
    }, page, {cleared: CLEARED_TEXT, restored: RESTORED_TEXT});
    return {
      get clearedHistory() { return clearer.kept; },
      clear: clearer.clear,
      undo: clearer.undo,
    };
  }

  const api = {UNDO_MS, CLEARED_TEXT, RESTORED_TEXT, isDrawable, sameEntry, fmtTime, historyCount,
    createHistoryClearer};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).historyRules = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
