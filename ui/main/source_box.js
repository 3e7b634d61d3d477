// The source text area and the text it stands for. A text area holding a large text freezes
// every window for seconds: WebKit's paste command alone spent some 7 s on 1 MB, and laying
// out 1 MB of text after it some 3 s more, all in the one web process the windows share. So a
// large text is never put into the box: the page holds it whole (for translation, the counter,
// history and favourites) and the box shows its beginning, as the output does, with a note.
// While a text is held the box takes no edits to the part it shows: typing, pasting, cutting
// or deleting there replaces the whole held text.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  main.installSourceBox = function installSourceBox(ctx) {
    const engine = root.QuorlinEngine;
    const rules = main.rules;
    const box = ctx.el('source-text');
    const counter = ctx.el('char-count');
    const note = ctx.el('source-note');
    let held = null;  // the whole text while the box shows only its beginning

    const text = () => (held === null ? box.value : held);

    function updateCounter() {
      counter.textContent = text().length + ' 字';
    }

    function set(value) {
      const shown = rules.shownOutput(value);
      held = shown.cut ? value : null;
      box.value = shown.text;
      note.hidden = !shown.cut;
      box.classList.toggle('is-held', shown.cut);
      if (shown.cut) box.setSelectionRange(0, 0);
      updateCounter();
    }

    // The text that putting piece in place of the box's selection would make.
    function withPiece(piece) {
      if (held !== null) return piece;
      return box.value.slice(0, box.selectionStart) + piece + box.value.slice(box.selectionEnd);
    }

    // A large piece goes in here, not through WebKit's editing; a piece that would make the
    // text too long to translate is refused at once and nothing goes in. Small pieces take
    // the ordinary way, with the text area's own undo.
    function takePiece(event, piece) {
      if (held === null && piece.length <= rules.SHOWN_OUTPUT_CHARS) return;
      event.preventDefault();
      const whole = withPiece(piece);
      const tooLong = engine.tooLongNotice(whole);
      if (tooLong) {
        ctx.showError('未粘贴：' + tooLong);
        return;
      }
      set(whole);
    }

    box.addEventListener('paste', (event) => {
      const data = event.clipboardData;
      if (data) takePiece(event, data.getData('text/plain'));
    });
    box.addEventListener('drop', (event) => {
      const data = event.dataTransfer;
      const piece = data ? data.getData('text/plain') : '';
      if (piece) takePiece(event, piece);
    });
    // Edits of a held text: typing replaces it, deleting or cutting empties the box. A paste
    // or drop is taken above.
    box.addEventListener('beforeinput', (event) => {
      if (held === null || event.inputType === 'insertFromPaste' || event.inputType === 'insertFromDrop') return;
      if (!event.cancelable) return;
      event.preventDefault();
      set(event.inputType === 'insertText' && event.data ? event.data : '');
    });
    // A composition cannot be cancelled: it starts in an emptied box.
    box.addEventListener('compositionstart', () => {
      if (held === null) return;
      set('');
    });
    // Copying or cutting all that is shown takes the whole held text.
    for (const type of ['copy', 'cut']) {
      box.addEventListener(type, (event) => {
        if (held === null || !event.clipboardData) return;
        if (box.selectionStart !== 0 || box.selectionEnd !== box.value.length) return;
        event.preventDefault();
        event.clipboardData.setData('text/plain', held);
        if (type === 'cut') set('');
      });
    }
    box.addEventListener('input', updateCounter);

    note.textContent = rules.heldSourceNote();
    note.title = note.textContent;
    return {text, set, updateCounter};
  };
})(typeof window !== 'undefined' ? window : globalThis);
