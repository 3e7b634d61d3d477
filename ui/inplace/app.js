// The in-place page's start: the card over the bridge, the store and the engine adapter.
(function (win) {
  'use strict';
  const I = win.QuorlinInplace;
  const card = I.createCard({win, doc: win.document, bridge: win.quorlin || null, store: win.store,
    engine: win.QuorlinEngine, batch: I.batch, draw: I.draw, lines: I.lines,
    createPictureView: I.createPictureView});
  card.install();
  win.__qlInplace = card;
  win.__qlAppReady = true;
})(window);
