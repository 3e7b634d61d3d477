// Placeholder start page: shows that the bridge is present and wires the title bar.
(function () {
  'use strict';
  const shell = window.__QUORLIN__;
  const status = document.getElementById('status');
  if (!shell || !window.quorlin) {
    status.textContent = '桌面外壳不可用';
    return;
  }
  const own = shell.window.getCurrentWindow();
  const isMain = own.label === 'main';
  status.textContent = '窗口 ' + own.label + ' 已就绪';
  document.getElementById('btn-min').addEventListener('click', () => own.minimize());
  document.getElementById('btn-max').addEventListener('click', () => own.toggleMaximize());
  document.getElementById('btn-close').addEventListener('click', () => own.close());
  for (const id of ['titlebar', 'brand', 'drag']) {
    document.getElementById(id).addEventListener('mousedown', (event) => {
      if (event.button === 0 && event.target.id === id) own.startDragging();
    });
  }
  // Events without a prefix are meant for the main window; the quick window runs this same
  // page and must leave them alone.
  window.quorlin.onTranslateText((payload) => {
    if (isMain && payload && typeof payload.text === 'string') status.textContent = payload.text;
  });
  window.__qlAppReady = true;
})();
