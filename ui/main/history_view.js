// The history and favourites views: one row per translation with copy, favourite or remove,
// a row click that translates the entry again, and clearing the history with its undo.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  // A row shows the start of long texts; copy and a new translation use the whole entry.
  const SHOWN_ROW_CHARS = 600;
  const FAVOURED_MS = 1000;

  const rowText = (text) => (text.length > SHOWN_ROW_CHARS ? text.slice(0, SHOWN_ROW_CHARS) + '…' : text);

  main.installHistoryViews = function installHistoryViews(ctx, app, view, switchView) {
    const rules = main.historyRules;
    const records = main.records;
    const engine = root.QuorlinEngine;
    const doc = ctx.doc;
    const el = ctx.el;
    const target = el('target-lang');
    const undoButton = el('btn-history-undo');
    // Each view answers its own buttons on its own line: the translate view's status line is
    // hidden while a list is shown.
    const historyTip = el('history-tip');
    const favTip = el('fav-tip');
    const say = (tip, text, isError = false) => {
      tip.textContent = text;
      tip.classList.toggle('is-error', isError && !!text);
    };

    const hasTarget = (code) => Array.from(target.options).some((option) => option.value === code);

    function translateAgain(item) {
      view.setSource(item.src);
      // A target the list does not know (or none, as synced favourites have) keeps the current one.
      if (typeof item.to === 'string' && hasTarget(item.to)) target.value = item.to;
      switchView('translate');
      view.doTranslate();
    }

    function actionButton(label, onClick) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = 'btn btn-ghost';
      button.textContent = label;
      button.addEventListener('click', (event) => {
        event.stopPropagation();
        onClick(button);
      });
      return button;
    }

    async function favourite(item, button) {
      try {
        await app.favs.add(item);
      } catch (error) {
        say(historyTip, '收藏失败：' + view.refusalOf(error), true);
        return;
      }
      if (historyTip.classList.contains('is-error')) say(historyTip, '');
      button.textContent = '已收藏';
      ctx.win.setTimeout(() => { button.textContent = '收藏'; }, FAVOURED_MS);
    }

    function unfavourite(item) {
      app.favs.remove((entry) => rules.sameEntry(entry, item))
          .then(() => say(favTip, ''), (error) => say(favTip, '取消收藏失败：' + view.refusalOf(error), true));
    }

    function metaText(item) {
      const to = typeof item.to === 'string' && item.to ? '译入 ' + engine.langName(item.to) + ' · ' : '';
      return to + rules.fmtTime(item.time);
    }

    function renderItem(container, item, isFav) {
      const row = doc.createElement('article');
      row.className = 'record';
      // The texts are one button, so the keyboard reaches the row's own action.
      const body = doc.createElement('button');
      body.type = 'button';
      body.className = 'record-body';
      body.title = '重新翻译';
      const src = doc.createElement('span');
      src.className = 'record-src';
      src.textContent = rowText(item.src);
      const dst = doc.createElement('span');
      dst.className = 'record-dst';
      dst.textContent = rowText(item.dst);
      const meta = doc.createElement('span');
      meta.className = 'record-meta';
      meta.textContent = metaText(item) + (item.cut === true ? ' · ' + records.CUT_NOTE : '');
      body.append(src, dst, meta);

      const actions = doc.createElement('div');
      actions.className = 'record-actions';
      actions.append(actionButton('复制', (button) => view.copyText(item.dst, button)));
      actions.append(isFav ? actionButton('取消', () => unfavourite(item))
                           : actionButton('收藏', (button) => favourite(item, button)));
      row.append(body, actions);
      row.addEventListener('click', () => translateAgain(item));
      container.append(row);
    }

    function renderList(container, items, isFav, emptyText) {
      container.replaceChildren();
      const drawable = items.filter(rules.isDrawable);
      if (drawable.length === 0) {
        const empty = doc.createElement('p');
        empty.className = 'record-empty';
        empty.textContent = emptyText;
        container.append(empty);
        return;
      }
      for (const item of drawable) renderItem(container, item, isFav);
    }

    // Every translation writes the history. Its rows (up to 200, each with its buttons) are
    // drawn again only where they can be seen: while another view is open the list is marked
    // stale and drawn when the history view is entered. Redrawn on every translation, the rows
    // kept the web process's heap swinging by some 60 MiB over a long run of translations.
    const historyView = el('view-history');
    let historyDrawn = false;
    let historyStale = false;

    function renderHistory() {
      el('history-count').textContent = rules.historyCount(app.history.items);
      if (historyDrawn && historyView && historyView.hidden) {
        historyStale = true;
        return;
      }
      historyDrawn = true;
      historyStale = false;
      renderList(el('history-list'), app.history.items, false, '还没有翻译记录');
    }

    function renderFavs() {
      renderList(el('fav-list'), app.favs.items, true, '暂无收藏，点击「收藏」添加');
    }

    const clearer = rules.createHistoryClearer(app.history, {
      setStatus: (text) => say(historyTip, text),
      statusText: () => historyTip.textContent,
      showUndo: (shown) => { undoButton.hidden = !shown; },
      setTimeout: (fn, ms) => ctx.win.setTimeout(fn, ms),
      clearTimeout: (id) => ctx.win.clearTimeout(id),
    });
    // A refused write stops the action and says why; the list stays as stored.
    const guarded = (action) => () => {
      try {
        Promise.resolve(action()).catch((error) => say(historyTip, '未能保存：' + view.refusalOf(error), true));
      } catch (error) {
        say(historyTip, '未能保存：' + view.refusalOf(error), true);
      }
    };
    el('btn-history-clear').addEventListener('click', guarded(clearer.clear));
    undoButton.addEventListener('click', guarded(clearer.undo));

    main.registry.on('historyChanged', renderHistory);
    main.registry.addView('history', {entered: () => { if (historyStale) renderHistory(); }});
    main.registry.on('favsChanged', renderFavs);
    return {renderHistory, renderFavs, renderItem, fmtTime: rules.fmtTime};
  };
})(typeof window !== 'undefined' ? window : globalThis);
