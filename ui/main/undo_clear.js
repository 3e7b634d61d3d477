// Clearing something the user built up, with a short-lived undo: the history list and the
// glossary text share it. The cleared content is kept for 6 s; undo puts it back exactly.
(function (root) {
  'use strict';

  const UNDO_MS = 6000;
  const RESTORED_MS = 1500;

  // content: {isEmpty(), read(), empty(), put(kept)}: a write of empty or put that fails
  // (storage full) throws to the caller, with what was cleared still kept for the undo;
  // page: {setStatus, statusText, showUndo(shown), setTimeout, clearTimeout};
  // texts: {cleared, restored}, the notes of the status line.
  function createUndoableClear(content, page, texts) {
    let kept = null;
    let timer = null;

    function cancelTimer() {
      if (timer !== null) page.clearTimeout(timer);
      timer = null;
    }

    function expire() {
      timer = null;
      kept = null;
      page.showUndo(false);
      if (page.statusText() === texts.cleared) page.setStatus('');
    }

    return {
      get kept() { return kept; },
      clear() {
        if (content.isEmpty()) return;
        kept = content.read();
        content.empty();
        page.showUndo(true);
        page.setStatus(texts.cleared);
        cancelTimer();
        timer = page.setTimeout(expire, UNDO_MS);
      },
      // What the last clear took comes back as it was; changes made since are dropped.
      undo() {
        if (kept === null) return;
        content.put(kept);
        kept = null;
        cancelTimer();
        page.showUndo(false);
        page.setStatus(texts.restored);
        page.setTimeout(() => {
          if (page.statusText() === texts.restored) page.setStatus('');
        }, RESTORED_MS);
      },
    };
  }

  const api = {UNDO_MS, RESTORED_MS, createUndoableClear};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).undoClear = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
