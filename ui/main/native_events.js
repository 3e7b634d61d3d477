// Native events meant for the main window, the main and quick windows keeping out of each
// other's way, and the quick window's compact mode. Desktop only.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const SHOT_ERROR_MS = 5000;
  const isText = (value) => typeof value === 'string' && value.trim() !== '';

  // The quick window runs this same page and hears every event too; only `main` acts.
  function subscribeEvents(ctx, view, switchView) {
    const bridge = ctx.bridge;
    const translateArrived = (text) => {
      if (!ctx.isMain || !isText(text)) return;
      view.setSource(text);  // as it came: the request trims, the text area keeps it whole
      switchView('translate');
      view.doTranslate();
    };
    bridge.onClipboardChanged(translateArrived);
    bridge.onTranslateText(translateArrived);

    bridge.onShotPending((payload) => {
      if (!ctx.isMain) return;
      const isRecord = payload !== null && typeof payload === 'object';
      let msg = '';
      if (typeof payload === 'string') msg = payload;
      else if (isRecord && typeof payload.msg === 'string') msg = payload.msg;
      if (isRecord && payload.image) view.showShotImage(payload.image);
      ctx.setStatus(msg);
      switchView('translate');
      main.registry.run('afterShotShown');
    });

    bridge.onShotError((message) => {
      if (!ctx.isMain || !isText(message)) return;
      ctx.showError(message);
      ctx.win.setTimeout(() => ctx.setStatus(''), SHOT_ERROR_MS);
    });

    // No bridge member carries this one; the shell's own subscription does.
    Promise.resolve()
        .then(() => ctx.shell.event.listen('nav-settings', () => {
          if (ctx.isMain) switchView('settings');
        }))
        .catch(() => {});
  }

  function keepQuickOutOfTheWay(ctx) {
    const hideQuick = () => ctx.quietly(() => ctx.bridge.hideQuick());
    ctx.win.addEventListener('focus', hideQuick);
    ctx.doc.addEventListener('visibilitychange', () => {
      if (ctx.doc.visibilityState === 'visible') hideQuick();
    });
  }

  // Shown again (the tray, a second start, show_main), the page still has its focus where it
  // was left: on the title-bar button that hid the window, where typing goes nowhere.
  function focusSourceWhenShownAgain(ctx, view) {
    ctx.doc.addEventListener('visibilitychange', () => {
      if (ctx.doc.visibilityState !== 'visible') return;
      const active = ctx.doc.activeElement;
      const stranded = !active || active === ctx.doc.body || ctx.el('titlebar').contains(active);
      if (stranded && !ctx.el('view-translate').hidden) view.focusSource();
    });
  }

  main.installNativeEvents = function installNativeEvents(ctx, app, view, switchView) {
    if (!ctx.desktop) return;
    subscribeEvents(ctx, view, switchView);
    // Native code starts every run in its default clip mode; the stored choice wins.
    ctx.quietly(() => ctx.bridge.setClipMode(app.settings.clipMode || 'double_c'));
    if (ctx.isMain) {
      keepQuickOutOfTheWay(ctx);
      focusSourceWhenShownAgain(ctx, view);
    }
    if (ctx.isQuick) {
      ctx.doc.addEventListener('keydown', (event) => {
        if (event.key !== 'Escape') return;
        // Handled, or the web view hands the key back to its window to act on, which is hidden
        // by then: the key is dropped there and the view passes the next key press it gets,
        // the first typed at the next opening, to the window instead of the page.
        event.preventDefault();
        ctx.quietly(() => ctx.bridge.hideQuick());
      });
      // Each opening is a new look-up: the last text stays, selected, so typing replaces it.
      ctx.doc.addEventListener('visibilitychange', () => {
        if (ctx.doc.visibilityState === 'visible') view.selectSource();
      });
    }
  };

  // Before anything is wired, so the compact layout is there from the first frame.
  main.enterQuickMode = function enterQuickMode(ctx) {
    if (ctx.isQuick) ctx.doc.body.classList.add('quick');
  };

  // Once per page load, at the first opening of the quick window (Alt+Q, the tray, the menu):
  // it looks up what is on the clipboard then. The window is also built hidden at start-up,
  // where a look-up would send whatever was copied last (a password, say) to an engine and
  // into the history without the user asking, and show that old text at the first opening.
  main.finishQuickStart = function finishQuickStart(ctx, view) {
    if (!ctx.isQuick) return;
    view.focusSource();
    let lookedUp = false;
    const lookUpWhenShown = () => {
      if (lookedUp || ctx.doc.visibilityState !== 'visible') return;
      lookedUp = true;
      ctx.doc.removeEventListener('visibilitychange', lookUpWhenShown);
      ctx.quietly(async () => {
        const text = await ctx.bridge.readClipboard();
        if (!isText(text)) return;
        view.setSource(text);
        view.doTranslate();
      });
    };
    ctx.doc.addEventListener('visibilitychange', lookUpWhenShown);
    lookUpWhenShown();
  };
})(typeof window !== 'undefined' ? window : globalThis);
