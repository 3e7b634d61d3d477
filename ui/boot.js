// Placeholder start page: shows that the shell's page API is present and wires the title bar.
(function () {
  'use strict';
  const api = window.__QUORLIN__;
  const status = document.getElementById('status');
  if (!api) {
    status.textContent = '桌面外壳不可用';
    return;
  }
  const own = api.window.getCurrentWindow();
  status.textContent = '窗口 ' + own.label + ' 已就绪';
  document.getElementById('btn-min').addEventListener('click', () => own.minimize());
  document.getElementById('btn-max').addEventListener('click', () => own.toggleMaximize());
  document.getElementById('btn-close').addEventListener('click', () => own.close());
  for (const id of ['titlebar', 'brand', 'drag']) {
    document.getElementById(id).addEventListener('mousedown', (event) => {
      if (event.button === 0 && event.target.id === id) own.startDragging();
    });
  }
  window.__qlAppReady = true;
})();
