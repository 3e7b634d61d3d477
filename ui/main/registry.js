// The main page's plug-in points: the views by name and the hooks that views added later
// (history, favourites, settings, account, screenshot) attach to. A view registers here
// before the page starts; the parts that raise a hook never ask which views exist.
(function (root) {
  'use strict';

  // Every hook, with what it carries.
  const HOOKS = Object.freeze([
    'afterTranslation', // the answer a translation resolved with
    'profileChanged', // the profile chosen by the chips
    'afterShotShown', // (nothing): a screenshot's image is on show
    'historyChanged', // (nothing): the page's history list changed
    'favsChanged', // (nothing): the page's favourites list changed
    'favsWritten', // who wrote the favourites: 'here' (this page) or 'elsewhere' (another page)
    'settingsChanged', // the settings as they were: another page stored new ones
  ]);

  function createRegistry() {
    const views = new Map();
    const hooks = new Map(HOOKS.map((name) => [name, []]));

    function listenersOf(hook) {
      const listeners = hooks.get(hook);
      if (!listeners) throw new Error('unknown hook: ' + hook);
      return listeners;
    }

    return {
      // view: {entered()} — what the view does each time it is switched to.
      addView(name, view) {
        if (views.has(name)) throw new Error('view added twice: ' + name);
        views.set(name, Object.freeze({...view}));
      },
      hasView: (name) => views.has(name),
      on(hook, listener) {
        if (typeof listener !== 'function') throw new Error('not a function: ' + hook);
        listenersOf(hook).push(listener);
      },
      // Runs every listener in the order they were added; one that throws does not keep the
      // others from running, nor the part that raised the hook from going on.
      run(hook, ...args) {
        for (const listener of listenersOf(hook).slice()) {
          try {
            listener(...args);
          } catch (e) {
            if (root.console) root.console.error(e);
          }
        }
      },
      entered(name) {
        const view = views.get(name);
        if (view && typeof view.entered === 'function') view.entered();
      },
    };
  }

  const api = {HOOKS, createRegistry};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    const main = (root.QuorlinMain = root.QuorlinMain || {});
    main.createRegistry = createRegistry;
    main.registry = createRegistry();
  }
})(typeof window !== 'undefined' ? window : globalThis);
