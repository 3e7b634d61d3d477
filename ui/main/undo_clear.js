// Clearing something the user built up, with a short-lived undo: the history list and the
// glossary text share it. The cleared content is kept for 6 s; undo puts it back exactly.
(function (root) {
  'use strict';

  const UNDO_MS = 6000;
  const RESTORED_MS = 1500;

  // content: {isEmpty(), read(), empty(), put(kept)}: empty and put may answer at once or
  // with a promise of the write. A write that is refused (storage full, a disk that takes no
  // write) throws or rejects to the caller and changes nothing: the content stays as it was,
  // and a refused undo keeps what it would have put back;
  // page: {setStatus, statusText, showUndo(shown), setTimeout, clearTimeout};
  // texts: {cleared, restored}, the notes of the status line.
  // Runs then once the write is done: at once for a write that is done already.
  const afterWrite = (written, then) =>
    (written && typeof written.then === 'function' && !written.settled ? written.then(then) : then());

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
        if (content.isEmpty()) return undefined;
        const before = content.read();
        return afterWrite(content.empty(), () => {
          kept = before;
          page.showUndo(true);
          page.setStatus(texts.cleared);
          cancelTimer();
          timer = page.setTimeout(expire, UNDO_MS);
        });
      },
      // What the last clear took comes back as it was; changes made since are dropped.
      undo() {
        if (kept === null) return undefined;
        return afterWrite(content.put(kept), () => {
          kept = null;
          cancelTimer();
          page.showUndo(false);
          page.setStatus(texts.restored);
          page.setTimeout(() => {
            if (page.statusText() === texts.restored) page.setStatus('');
          }, RESTORED_MS);
        });
      },
    };
  }

  const api = {UNDO_MS, RESTORED_MS, createUndoableClear};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).undoClear = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
