// The float page's start: the shape, the panel, the page's own mouse, key and drag events,
// the docking step every 120 ms, then ready.
(function (win) {
  'use strict';
  const F = win.QuorlinFloat;
  const doc = win.document;
  const shell = win.__QUORLIN__ || null;
  const bridge = win.quorlin || null;
  if (!shell || !bridge) return;  // a plain browser: nothing to float
  const body = doc.body;
  const el = (id) => doc.getElementById(id);
  const own = shell.window.getCurrentWindow();

  // The pet answers through these when its module is there; until then the badge shows.
  const pet = {
    setState(state) {
      if (win.__pet && typeof win.__pet.setState === 'function') win.__pet.setState(state);
    },
    showLove() {
      if (win.__pet && typeof win.__pet.showLove === 'function') win.__pet.showLove();
    },
    setVisible(visible) {
      if (typeof win.__petSetVisible === 'function') win.__petSetVisible(visible);
    },
  };

  let panel = null;
  const settings = win.store.read('ql_settings', null);
  // The dock's cool-downs and the paste's time windows are spans, measured on the page's
  // monotonic clock: a wall clock set back would stretch them until it caught up.
  const shape = F.createShape({
    bridge,
    own,
    now: () => performance.now(),
    physicalPosition: (x, y) => new shell.dpi.PhysicalPosition(x, y),
    logicalSize: (w, h) => new shell.dpi.LogicalSize(w, h),
    view: {
      showShape(ball) {
        el('ball').hidden = !ball;
        el('panel').hidden = ball;
        body.classList.toggle('ball-mode', ball);
        body.classList.toggle('panel-mode', !ball);
      },
      setDock(edge) {
        body.classList.toggle('docked', edge !== null);
        for (const e of ['left', 'right', 'top', 'bottom']) body.classList.toggle('dock-' + e, e === edge);
      },
      focusInput: () => el('input').focus(),
      settingsOpen: () => panel !== null && panel.settingsOpen(),
      closeSettings: () => panel && panel.closeSettings(),
    },
    pet: {showLove: pet.showLove, setVisible: pet.setVisible},
  }, settings);

  panel = F.createPanel({win, doc, bridge, store: win.store, engine: win.QuorlinEngine, intake: F,
    shape, pet: pet.setState, now: () => performance.now()});
  panel.install();

  // The companion takes the badge's place on the ball; its skin row sits in the panel.
  if (win.QuorlinPet && win.QuorlinPet.startFloatPet) {
    body.classList.add('pet-shown');
    win.QuorlinPet.startFloatPet({host: el('pet-mount'), picker: el('skin-row'), onRefused: panel.showNotice});
  }

  // The ball: press, drag through the window manager, click and double click.
  const ball = el('ball');
  ball.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || el('ball-expand').contains(event.target)) return;
    shape.ballPress(event);
  });
  el('ball-expand').addEventListener('click', () => bridge.toggleQuick().catch(() => {}));
  doc.addEventListener('mousemove', (event) => shape.pointerMove(event));
  doc.addEventListener('mouseup', (event) => shape.pointerRelease(event));
  doc.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    shape.contextMenu();
  });
  doc.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') shape.escape();
  });
  el('btn-collapse').addEventListener('click', () => shape.setMode('ball'));
  el('btn-close').addEventListener('click', () => shape.setMode('ball'));
  el('panel-head').addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    own.startDragging().catch(() => {});
  });

  // Drops anywhere in the page.
  const endDropHint = () => body.classList.remove('dropping');
  doc.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    if (!body.classList.contains('dropping')) pet.setState('excited');
    body.classList.add('dropping');
  });
  doc.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) endDropHint();
  });
  doc.addEventListener('drop', (event) => {
    event.preventDefault();
    endDropHint();
    panel.handleDrop(event.dataTransfer);
  });
  win.addEventListener('blur', endDropHint);
  shell.event.listen('intake-file-drop', (event) => {
    endDropHint();
    panel.nativeDrop(event.payload);
  });
  shell.event.listen('intake-image-paste', (event) => panel.nativePaste(event.payload));

  Object.defineProperty(win, '__dockDbg', {
    value: Object.freeze({
      get ballMode() { return shape.state.ballMode; },
      get docked() { return shape.state.docked; },
      get pressing() { return shape.state.pressInfo !== null; },
      get busy() { return shape.state.busyDocking; },
      forceTry: () => shape.tryDock(),
    }),
  });
  Object.assign(win, {setMode: shape.setMode, applyBallSize: shape.applyBallSize,
    doTranslate: panel.doTranslate, ocrAndTranslate: panel.ocrAndTranslate,
    handleDrop: panel.handleDrop, showImage: panel.showImage, clearImage: panel.clearImage,
    extractImageRef: F.extractImageRef, officialAiTranslate: panel.officialAiTranslate});
  Object.defineProperty(win, 'ballSize', {get: () => shape.state.ballSize});

  win.setInterval(() => shape.tryDock(), F.DOCK_TICK_MS);
  shape.setMode('ball');
  win.__qlAppReady = true;
})(window);
