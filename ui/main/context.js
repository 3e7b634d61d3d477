// What every part of the main page shares: which window it runs in, the shell and bridge
// handles, and the status line.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  function ownWindowOf(shell) {
    try {
      return shell && shell.window ? shell.window.getCurrentWindow() : null;
    } catch (e) {
      return null;
    }
  }

  main.createContext = function createContext(win) {
    const doc = win.document;
    const shell = win.__QUORLIN__ || null;
    const bridge = win.quorlin || null;
    const desktop = !!(bridge && bridge.desktop === true);
    const own = ownWindowOf(shell);
    const label = own ? own.label : '';
    const statusLine = doc.getElementById('status');
    // A notice is cut with an ellipsis when it is too long (hovering shows all of it); an
    // error is drawn as one and wraps, so it can always be read whole.
    const writeStatus = (text, isError) => {
      statusLine.textContent = text;
      statusLine.title = text;
      const shownAsError = !!isError && !!text;
      statusLine.classList.toggle('is-error', shownAsError);
      statusLine.parentElement.classList.toggle('has-error', shownAsError);
    };

    const ctx = {
      win,
      doc,
      shell,
      bridge,
      own,
      desktop,
      isMain: desktop && label === 'main',
      isQuick: desktop && !!bridge.isQuick,
      store: win.store,
      el: (id) => doc.getElementById(id),
      setStatus: (text) => writeStatus(text, false),
      showError: (text) => writeStatus(text, true),
      statusText: () => statusLine.textContent,
      // Shows text for ms, then empties the line unless something else was written meanwhile.
      flashStatus(text, ms) {
        writeStatus(text, false);
        win.setTimeout(() => {
          if (statusLine.textContent === text) writeStatus('', false);
        }, ms);
      },
      // The own-window operations of the title bar: a refusal or a missing shell is ignored.
      windowOp(name) {
        if (!own || typeof own[name] !== 'function') return Promise.resolve(undefined);
        try {
          return Promise.resolve(own[name]()).catch(() => undefined);
        } catch (e) {
          return Promise.resolve(undefined);
        }
      },
      // A bridge command whose failure nobody is shown.
      quietly(call) {
        try {
          Promise.resolve(call()).catch(() => {});
        } catch (e) {
          // a missing member fails the same quiet way
        }
      },
    };
    return ctx;
  };
})(typeof window !== 'undefined' ? window : globalThis);
