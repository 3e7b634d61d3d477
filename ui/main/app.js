// The main page's start, in order: records, target list and chips, wiring, then ready.
(function (root) {
  'use strict';
  const main = root.QuorlinMain;

  const STORAGE_NOTICE_SHOWN = 'ql_storage_notice_shown';

  // The records a user knows by name; the rest (the pet's skin, the usage stamps) are counted.
  const RECORD_NAMES = {ql_settings: '设置', ql_history: '历史记录', ql_favs: '收藏', ql_auth: '登录信息'};

  function recordList(keys) {
    const named = Object.keys(RECORD_NAMES).filter((key) => keys.includes(key)).map((key) => RECORD_NAMES[key]);
    const others = keys.filter((key) => !RECORD_NAMES[key]).length;
    if (others > 0) named.push((named.length > 0 ? '其他 ' : '') + others + ' 项');
    return named.join('、');
  }

  // A storage file that did not read: where its copy is, what of it was brought back and what
  // was not.
  function damagedNotice(found) {
    const copies = found.setAside.join('、');
    const restored = found.restored || [];
    const lost = found.notRestored || [];
    const unread = found.someUnread ? '，另有部分内容无法读取' : '';
    if (restored.length === 0) {
      return '已保存的数据无法读取，已另存为 ' + copies + (lost.length > 0 ? '；未能恢复：' + recordList(lost) : '');
    }
    const kept = '已恢复：' + recordList(restored) + (lost.length > 0 ? '；未能恢复：' + recordList(lost) : '');
    return '已保存的数据已损坏，原文件已另存为 ' + copies + '。' + kept + unread;
  }

  // What the shell found of the stored data at start, said once in the main window (a reload
  // of its page does not say it again): a storage file that did not read and where its copy
  // is, or a storage that takes no write this run. Empty when there is nothing to say.
  function storageNotice(ctx) {
    const found = ctx.shell && ctx.shell.storage;
    if (!ctx.isMain || !found) return '';
    try {
      if (ctx.win.sessionStorage.getItem(STORAGE_NOTICE_SHOWN) === '1') return '';
      ctx.win.sessionStorage.setItem(STORAGE_NOTICE_SHOWN, '1');
    } catch (e) {
      // without session storage the notice may come again after a reload
    }
    if (found.setAside && found.setAside.length > 0) return damagedNotice(found);
    if (found.unwritable) return '本次的更改不会保存：' + found.unwritable;
    return '';
  }

  function start(win) {
    const ctx = main.createContext(win);
    main.enterQuickMode(ctx);

    const records = main.records;
    const registry = main.registry;
    const raise = (hook) => () => registry.run(hook);
    let unreadable = [];
    const app = {
      history: records.createRecordList(ctx.store, records.HISTORY_KEY, raise('historyChanged'),
          {entry: records.historyEntry, rolling: true}),
      favs: records.createRecordList(ctx.store, records.FAVS_KEY, (items, writer) => {
        registry.run('favsChanged');
        if (writer) registry.run('favsWritten', writer);
      }, {maxChars: records.FAVS_CHAR_LIMIT}),
      settings: main.settings.loadSettings(ctx.store, (members) => { unreadable = members; }),
    };
    // One settings object for the page's life: the views hold it, and it takes on what is
    // stored whenever this page or another one writes.
    const takeSettings = (fresh) => {
      for (const member of Object.keys(app.settings)) delete app.settings[member];
      Object.assign(app.settings, fresh);
    };
    // Stores the members given; the rest of the record stays as stored. A promise of the
    // write, which rejects with the store's refusal.
    app.saveSettings = (members) => main.settings.changeSettings(ctx.store, members, takeSettings);
    app.currentSettings = () => {
      takeSettings(main.settings.readSettings(ctx.store));
      return app.settings;
    };
    if (typeof ctx.store.watch === 'function') {
      ctx.store.watch(main.settings.SETTINGS_KEY, () => {
        const before = Object.assign({}, app.settings);
        app.currentSettings();
        registry.run('settingsChanged', before);
      });
    }

    const switchView = main.installViews(ctx);
    main.installTitleBar(ctx);
    const view = main.installTranslateView(ctx, app);
    const lists = main.installHistoryViews(ctx, app, view, switchView);
    const settingsView = main.installSettingsView(ctx, app, view);
    main.installNativeEvents(ctx, app, view, switchView);
    main.account = main.installAccount(ctx, app);

    main.ctx = ctx;
    main.app = app;
    main.settingsView = settingsView;
    main.view = view;
    // The page functions other parts of the program call by name.
    Object.assign(win, {
      switchView,
      doTranslate: view.doTranslate,
      showShotImage: view.showShotImage,
      copyText: view.copyText,
      friendlyTranslationError: view.friendlyTranslationError,
      setTranslationBusy: view.setTranslationBusy,
      renderHistory: lists.renderHistory,
      renderFavs: lists.renderFavs,
      renderItem: lists.renderItem,
      fmtTime: lists.fmtTime,
      fillSettings: settingsView.fillSettings,
      applyPetSkin: settingsView.applyPetSkin,
      appendGlossaryTerms: settingsView.appendGlossaryTerms,
      openPackPreview: settingsView.openPackPreview,
      renderPresetPacks: settingsView.renderPresetPacks,
      updateGlossaryBadgeFromText: settingsView.updateGlossaryBadgeFromText,
    });

    switchView('translate');
    registry.run('historyChanged');
    registry.run('favsChanged');
    view.focusSource();
    if (unreadable.length > 0) ctx.setStatus(main.settings.unreadableNotice(unreadable));
    const notice = storageNotice(ctx);
    if (notice) ctx.showError(notice);
    main.finishQuickStart(ctx, view);
    win.__qlAppReady = true;
  }

  start(root);
})(window);
