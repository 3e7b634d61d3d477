// The workspace's views, one shown at a time, and the controls that name them. A view that
// does something when it is entered registers with main.registry.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  main.installViews = function installViews(ctx) {
    const doc = ctx.doc;

    function switchView(name) {
      // The quick window is a look-up: its other views are the main window's.
      if (ctx.isQuick && name !== 'translate') return;
      for (const control of doc.querySelectorAll('[data-view]')) {
        const active = control.dataset.view === name;
        control.classList.toggle('active', active);
        if (active) control.setAttribute('aria-current', 'page');
        else control.removeAttribute('aria-current');
      }
      for (const view of doc.querySelectorAll('.view')) view.hidden = true;
      const shown = doc.getElementById('view-' + name);
      if (shown) shown.hidden = false;
      main.registry.entered(name);
    }

    for (const control of doc.querySelectorAll('[data-view]')) {
      control.addEventListener('click', () => switchView(control.dataset.view));
    }
    return switchView;
  };
})(typeof window !== 'undefined' ? window : globalThis);
