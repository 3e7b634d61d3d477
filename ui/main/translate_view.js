// The translate view: source and target panes, engine and profile chips, the one translation
// routine and its request counter, copy, read-aloud, favourite and the screenshot pane.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const OUTPUT_PLACEHOLDER = '译文将显示在这里';
  const GO_LABEL = '翻 译';
  const GO_BUSY_LABEL = '翻译中…';
  const COPIED_MS = 1200;
  const FAVOURED_MS = 1000;

  main.installTranslateView = function installTranslateView(ctx, app) {
    const engine = root.QuorlinEngine;
    const rules = main.rules;
    const el = ctx.el;
    const source = el('source-text');
    // Every reader of the source text goes through this: the box may show only its beginning.
    const sourceBox = main.installSourceBox(ctx);
    const output = el('output');
    const meta = el('meta');
    const target = el('target-lang');
    const goButton = el('btn-go');
    const inlineButton = el('btn-translate-inline');
    const retryButton = el('btn-retry');
    // The scene chips in one list, for windows too narrow for the row of chips.
    const profileSelect = el('profile-select');

    const state = {
      currentEngine: engine.storedEngine(app.settings),
      currentProfile: engine.storedProfile(app.settings),
      translationRequestId: 0,
      lastResult: null,
    };
    // The button a keyboard user started a translation from. Disabling or hiding it drops the
    // focus on the body; it gets the focus back when the translation ends.
    let focusAfterBusy = null;

    const hasSourceText = () => sourceBox.text().trim() !== '';
    const setSource = (text) => sourceBox.set(text);

    // One text node, whatever the text holds; returns whether the text had to be cut.
    function showOutput(text) {
      const shown = rules.shownOutput(text);
      output.textContent = shown.text;
      output.classList.remove('is-empty');
      output.scrollTop = 0;
      return shown.cut;
    }

    function showOutputPlaceholder() {
      output.textContent = OUTPUT_PLACEHOLDER;
      output.classList.add('is-empty');
    }

    // The notes come first, so the ellipsis of a narrow foot never hides them.
    function showMeta(answer, outputCut) {
      meta.replaceChildren();
      const notes = [rules.partialNote(answer), outputCut ? rules.cutOutputNote() : ''];
      for (const note of notes.filter(Boolean)) {
        const mark = ctx.doc.createElement('span');
        mark.className = 'meta-note';
        mark.textContent = note;
        meta.append(mark, ' · ');
      }
      meta.append(rules.metaLine(answer));
      meta.title = meta.textContent;  // the foot may be too narrow for all of it
    }

    function clearMeta() {
      meta.textContent = '';
      meta.title = '';
    }

    // No output may look like the translation of a source it was not made from.
    function clearResult() {
      state.lastResult = null;
      showOutputPlaceholder();
      clearMeta();
    }

    function noteFocusBeforeBusy() {
      const active = ctx.doc.activeElement;
      if (active === goButton || active === inlineButton || active === retryButton) focusAfterBusy = active;
    }

    function giveFocusBack() {
      const place = focusAfterBusy;
      focusAfterBusy = null;
      if (!place) return;
      const active = ctx.doc.activeElement;
      if (active && active !== ctx.doc.body) return;  // the user has gone on elsewhere
      (place.hidden ? goButton : place).focus();
    }

    function setTranslationBusy(busy) {
      goButton.disabled = busy;
      inlineButton.disabled = busy;
      goButton.textContent = busy ? GO_BUSY_LABEL : GO_LABEL;
      goButton.setAttribute('aria-busy', busy ? 'true' : 'false');
    }

    function markChips() {
      for (const chip of ctx.doc.querySelectorAll('[data-engine]')) {
        const on = chip.dataset.engine === state.currentEngine;
        chip.classList.toggle('active', on);
        chip.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      for (const chip of ctx.doc.querySelectorAll('[data-profile]')) {
        const on = chip.dataset.profile === state.currentProfile;
        chip.classList.toggle('active', on);
        chip.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      profileSelect.value = state.currentProfile;
    }

    function fillProfileSelect() {
      for (const chip of ctx.doc.querySelectorAll('[data-profile]')) {
        const option = ctx.doc.createElement('option');
        option.value = chip.dataset.profile;
        option.textContent = chip.textContent;
        profileSelect.append(option);
      }
    }

    // A setting changed here is stored at once, and the translation it asks for follows once
    // it is. A refused write says so in the status line, where no translation then writes
    // over it, and the control goes back to what is stored. True once stored.
    function storeSettings(members, showStored) {
      return app.saveSettings(members).then(() => true, (error) => {
        showStored();
        ctx.showError('设置未能保存：' + refusalOf(error));
        return false;
      });
    }

    async function chooseProfile(profile) {
      state.currentProfile = profile;
      markChips();
      const stored = await storeSettings({profile}, () => {
        state.currentProfile = engine.storedProfile(app.currentSettings());
        markChips();
      });
      main.registry.run('profileChanged', state.currentProfile);
      if (stored && hasSourceText()) doTranslate();
    }

    async function chooseTarget() {
      const stored = await storeSettings({targetLang: target.value},
          () => engine.showStoredTarget(target, app.currentSettings().targetLang || 'zh-CN'));
      if (stored && hasSourceText()) doTranslate();
    }

    // A refusal that a retry of the same text meets again: no "重试" is offered for it.
    class FinalRefusal extends Error {}

    function send(text, settings) {
      const way = engine.routeRequest('main', settings, text);
      if (way.route === engine.ROUTES.refused) return Promise.reject(way.final ? new FinalRefusal(way.error) : way.error);
      if (way.route === engine.ROUTES.vendorAi) return main.officialAiTranslate(ctx, app, text, settings);
      if (!ctx.desktop) return Promise.reject('翻译仅桌面客户端可用');
      return ctx.bridge.netTranslate(text, settings);
    }

    // What a refused write says after the page's own words.
    const refusalOf = (error) => String((error && (error.reason || error.message)) || error || '未知错误');

    // The entry goes into the history before the page says the translation is done: a history
    // that did not take it says so where "完成" would stand. Gives the refusal, or null, and
    // what the history gave up to make room for it.
    async function keepInHistory(entry) {
      try {
        return {refused: null, made: await app.history.add(entry)};
      } catch (error) {
        return {refused: error, made: null};
      }
    }

    // A full storage makes the history roll: said the first time only, since from then on
    // every new entry may take the place of the oldest.
    let roomNoted = false;
    function roomNote(made) {
      const note = roomNoted ? '' : main.records.roomNote(made || undefined);
      if (note) roomNoted = true;
      return note;
    }

    function succeed(answer, entry, {refused, made}) {
      showMeta(answer, showOutput(entry.dst));
      state.lastResult = entry;
      const note = refused ? '' : roomNote(made);
      if (refused) ctx.showError('翻译完成，但未能存入历史：' + refusalOf(refused));
      else if (note) ctx.showError('完成；' + note);
      else ctx.setStatus('完成');
      main.registry.run('afterTranslation', answer);
    }

    async function doTranslate() {
      const text = sourceBox.text().trim();
      if (!text) {
        ctx.setStatus('请输入要翻译的文本');
        return;
      }
      const id = ++state.translationRequestId;
      noteFocusBeforeBusy();
      ctx.setStatus('翻译中…');
      retryButton.hidden = true;
      setTranslationBusy(true);
      // Keys, glossary and addresses as stored now: another window may have saved new ones.
      const settings = engine.requestSettings(app.currentSettings(),
          {engine: state.currentEngine, targetLang: target.value, profile: state.currentProfile});
      let answer;
      let failure = null;
      try {
        answer = await send(text, settings);
        failure = rules.answerFailure(answer);
      } catch (error) {
        failure = error === undefined || error === null ? rules.UNKNOWN_ERROR : error;
      }
      // A newer request (or Clear) owns the view and the busy state now.
      if (id !== state.translationRequestId) return;
      let entry = null;
      let kept = null;
      if (failure === null) {
        entry = {src: text, dst: String(answer.text ?? ''), engine: answer.engine, to: settings.targetLang,
          time: Date.now()};
        kept = await keepInHistory(entry);
        if (id !== state.translationRequestId) return;
      }
      try {
        if (failure === null) {
          succeed(answer, entry, kept);
        } else {
          clearResult();
          ctx.showError('翻译失败：' + rules.friendlyTranslationError(failure));
          retryButton.hidden = failure instanceof FinalRefusal;
        }
      } finally {
        setTranslationBusy(false);
        giveFocusBack();
      }
    }

    function clear() {
      state.translationRequestId += 1;
      setTranslationBusy(false);
      retryButton.hidden = true;
      focusAfterBusy = null;
      setSource('');
      clearResult();
      ctx.setStatus('');
      source.focus();
    }

    function swap() {
      if (!state.lastResult) {
        ctx.setStatus('暂无译文可反向翻译');
        return;
      }
      // The output belongs to another text: replacing the source would lose what was typed.
      if (sourceBox.text().trim() !== state.lastResult.src) {
        ctx.setStatus('原文已修改，请先翻译');
        return;
      }
      setSource(state.lastResult.dst);
      target.value = rules.reverseTarget(state.lastResult.to);
      doTranslate();
    }

    async function copyText(text, button) {
      if (!text) return;
      if (button && button.dataset.label === undefined) button.dataset.label = button.textContent;
      const ownLabel = button ? button.dataset.label : '';
      try {
        if (ctx.desktop) await ctx.bridge.copy(text);
        else await ctx.win.navigator.clipboard.writeText(text);
      } catch (e) {
        ctx.showError('复制失败，请手动选择文本复制');
        if (button) button.textContent = ownLabel;
        return;
      }
      ctx.setStatus('已复制');
      if (button) button.textContent = '已复制';
      ctx.win.setTimeout(() => {
        if (button) button.textContent = ownLabel;
        if (ctx.statusText() === '已复制') ctx.setStatus('');
      }, COPIED_MS);
    }

    function speak() {
      const result = state.lastResult;
      if (!result) return;
      const synth = ctx.win.speechSynthesis;
      const Utterance = ctx.win.SpeechSynthesisUtterance;
      if (!synth || typeof Utterance !== 'function') {
        ctx.setStatus('当前环境不支持朗读');
        return;
      }
      synth.cancel();
      const utterance = new Utterance(result.dst);
      utterance.lang = result.to;
      const ended = () => {
        if (speaking === utterance) showSpeaking(null);
      };
      utterance.addEventListener('end', ended);
      utterance.addEventListener('error', (event) => {
        ended();
        const reason = rules.speechFailure(event);
        if (reason) ctx.showError('朗读失败：' + reason);
      });
      showSpeaking(utterance);
      synth.speak(utterance);
    }

    let speaking = null;
    function showSpeaking(utterance) {
      speaking = utterance;
      const button = el('btn-speak');
      button.textContent = utterance ? '朗读中…' : '朗读';
      button.classList.toggle('is-speaking', !!utterance);
      button.setAttribute('aria-pressed', utterance ? 'true' : 'false');
    }

    async function favourite() {
      if (!state.lastResult) {
        ctx.setStatus('暂无译文可收藏');
        return;
      }
      try {
        await app.favs.add(state.lastResult);
      } catch (error) {
        ctx.showError('收藏失败：' + refusalOf(error));
        return;
      }
      ctx.flashStatus('已收藏', FAVOURED_MS);
    }

    function showShotImage(dataUrl) {
      if (!dataUrl) return;
      el('shot-img').src = dataUrl;
      el('shot-pane').hidden = false;
      el('panels').classList.add('with-shot');
    }

    function hideShotImage() {
      el('shot-pane').hidden = true;
      el('panels').classList.remove('with-shot');
    }

    function wire() {
      for (const chip of ctx.doc.querySelectorAll('[data-engine]')) {
        chip.addEventListener('click', () => {
          state.currentEngine = chip.dataset.engine;
          markChips();
        });
      }
      for (const chip of ctx.doc.querySelectorAll('[data-profile]')) {
        chip.addEventListener('click', () => chooseProfile(chip.dataset.profile));
      }
      profileSelect.addEventListener('change', () => chooseProfile(profileSelect.value));
      // The focus stays on the list, so arrow keys go on choosing from where the user is.
      target.addEventListener('change', chooseTarget);
      // Select-all in the output takes its text only, not the whole window's.
      output.addEventListener('keydown', (event) => {
        if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.key === 'a' || event.key === 'A')) {
          event.preventDefault();
          const range = ctx.doc.createRange();
          range.selectNodeContents(output);
          const selection = ctx.win.getSelection();
          selection.removeAllRanges();
          selection.addRange(range);
        }
      });
      source.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          doTranslate();
        }
      });
      for (const button of [goButton, inlineButton, retryButton]) button.addEventListener('click', doTranslate);
      el('btn-clear').addEventListener('click', clear);
      el('btn-swap').addEventListener('click', swap);
      el('btn-copy').addEventListener('click', (event) => {
        if (state.lastResult) copyText(state.lastResult.dst, event.currentTarget);
      });
      el('btn-speak').addEventListener('click', speak);
      el('btn-fav').addEventListener('click', favourite);
      el('btn-shot-hide').addEventListener('click', hideShotImage);
    }

    // Another window stored new settings: what this view took from the stored record follows
    // what changed there. A target or engine chosen here and not stored stays while the stored
    // one is the same.
    function followStoredSettings(before) {
      const now = app.settings;
      if (now.targetLang !== before.targetLang) engine.showStoredTarget(target, now.targetLang);
      if (engine.storedEngine(now) !== engine.storedEngine(before)) state.currentEngine = engine.storedEngine(now);
      if (engine.storedProfile(now) !== engine.storedProfile(before)) state.currentProfile = engine.storedProfile(now);
      markChips();
    }

    engine.fillTargetSelect(target, app.settings.targetLang);
    fillProfileSelect();
    markChips();
    wire();
    main.registry.on('settingsChanged', followStoredSettings);
    return {state, doTranslate, refusalOf, setSource, copyText, setTranslationBusy, showShotImage,
      friendlyTranslationError: rules.friendlyTranslationError, markChips, focusSource: () => source.focus(),
      // Focused with all its text selected, so typing replaces what is there.
      selectSource: () => {
        source.focus();
        source.select();
      }};
  };
})(typeof window !== 'undefined' ? window : globalThis);
