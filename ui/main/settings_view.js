// The settings view: service keys and the AI service, the default scene and the glossary with
// the preset packs, the pet skin, the desktop options, and Save. Profile, clip mode, shot mode
// and skin are stored when chosen; everything typed is stored by Save, and stays typed across
// a view switch and across another window's writes until then. A pack import or a clear
// stores the glossary alone, as the editor shows it.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const SAVED_TEXT = '✓ 已保存';
  const SAVED_MS = 1500;
  const SKIN_TIP_MS = 2000;
  const IMPORTED_MS = 1500;
  const IMPORTED_ALL_MS = 2000;
  const COPIED_MS = 1500;
  const GLOSSARY_CLEARED_TEXT = '术语已清空，可撤销';
  const GLOSSARY_RESTORED_TEXT = '已恢复术语';
  // A glossary stored alone while other fields hold typed, unsaved changes.
  const GLOSSARY_SAVED_TEXT = '✓ 术语已保存，其他修改请点「保存设置」';

  const errorText = (error) => (error && typeof error === 'object' && error.message ? error.message : String(error ?? ''));

  main.installSettingsView = function installSettingsView(ctx, app, view) {
    const cat = main.catalogue;
    const glossary = main.glossary;
    const settings = main.settings;
    const doc = ctx.doc;
    const el = ctx.el;
    const s = app.settings;
    const fields = {
      deeplKey: el('set-deepl-key'),
      openaiKey: el('set-openai-key'),
      openaiBase: el('set-openai-base'),
      openaiModel: el('set-openai-model'),
    };
    const profileSelect = el('set-profile');
    const clipSelect = el('set-clip-mode');
    const shotSelect = el('set-shot-mode');
    const autostartBox = el('set-autostart');
    const glossaryText = el('set-glossary');
    const badge = el('glossary-badge');
    const saveButton = el('btn-save-settings');
    const tip = el('save-tip');
    const glossaryUndo = el('btn-glossary-undo');
    const typed = Object.assign({glossary: glossaryText}, fields);

    // What each typed field was last given by a fill or read by a store. A field whose text
    // differs holds an edit not stored yet, which entering the view again must not overwrite.
    const filled = new Map();
    const hasPendingEdit = (field) => filled.has(field) && field.value !== filled.get(field);
    const markStored = (field) => filled.set(field, field.value);

    function fillTyped(field, value) {
      if (hasPendingEdit(field)) return false;
      field.value = value;
      markStored(field);
      return true;
    }

    function button(label, className, onClick) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = className;
      b.textContent = label;
      b.addEventListener('click', () => onClick(b));
      return b;
    }

    function fillOptions(select, options) {
      for (const [value, label] of options) {
        const option = doc.createElement('option');
        option.value = value;
        option.textContent = label;
        select.append(option);
      }
    }

    // A note beside a control that goes away by itself, unless something else was written there.
    function flashNote(note, text, ms) {
      note.textContent = text;
      ctx.win.setTimeout(() => {
        if (note.textContent === text) note.textContent = '';
      }, ms);
    }
    const flashTip = (text, ms) => flashNote(tip, text, ms);

    // A button that says what it did for a while, then its own label again.
    function flashLabel(b, text, ms) {
      if (b.dataset.label === undefined) b.dataset.label = b.textContent;
      b.textContent = text;
      ctx.win.setTimeout(() => { b.textContent = b.dataset.label; }, ms);
    }

    // A key sealed under a key this run cannot reach reads as absent: its field says that it is
    // kept, locked, instead of looking empty. Save keeps it unless a new one is typed.
    function markLockedKeys() {
      const locked = ctx.store && typeof ctx.store.locked === 'function' ? ctx.store.locked(settings.SETTINGS_KEY) : [];
      for (const member of ['deeplKey', 'openaiKey']) {
        const field = fields[member];
        if (field.dataset.placeholder === undefined) field.dataset.placeholder = field.placeholder;
        const shown = locked.includes(member) && !field.value;
        field.placeholder = shown ? root.QuorlinStore.LOCKED_TEXT : field.dataset.placeholder;
        field.classList.toggle('locked', shown);
      }
    }

    const showBadge = (count) => { badge.textContent = glossary.badgeText(count); };
    const updateGlossaryBadgeFromText = () => showBadge(glossary.entriesOf(glossaryText.value).length);

    // ---- autostart: the box shows what the desktop answers, never a stored value ----

    // The quick window never shows this view, so it does not ask.
    function readAutostart() {
      if (!ctx.desktop || ctx.isQuick) return;
      Promise.resolve()
          .then(() => ctx.bridge.getAutostart())
          .then((on) => { autostartBox.checked = on === true; })
          .catch(() => {});
    }

    function changeAutostart() {
      const wanted = autostartBox.checked;
      Promise.resolve()
          .then(() => ctx.bridge.setAutostart(wanted))
          .catch((error) => {
            ctx.win.alert('设置自启失败: ' + errorText(error));
            autostartBox.checked = !wanted;
          });
    }

    // The fields from the stored settings; a field with an edit not stored keeps it.
    function fillStored() {
      for (const [member, field] of Object.entries(fields)) {
        fillTyped(field, typeof s[member] === 'string' ? s[member] : '');
      }
      markLockedKeys();
      clipSelect.value = s.clipMode || 'double_c';
      shotSelect.value = s.shotMode || 'image';
      profileSelect.value = root.QuorlinEngine.storedProfile(s);
      if (fillTyped(glossaryText, glossary.formatGlossary(s.glossary))) {
        showBadge(glossary.shownTerms(s.glossary).length);
      }
    }

    function fillSettings() {
      fillStored();
      readAutostart();
    }

    // ---- Save ----

    // A write storage refused says so in its own words ("未能保存：…", "密钥无法在本机保存：…").
    const refusalText = (error) => (error && error.name === 'StorageRefused'
      ? error.message : '保存失败：' + main.rules.friendlyTranslationError(error));
    const showSaveFailure = (error) => {
      tip.textContent = refusalText(error) + (error && error.storedRest ? '；其余设置已保存' : '');
    };

    async function save() {
      saveButton.disabled = true;
      tip.textContent = '正在保存…';
      try {
        const clipMode = clipSelect.value || s.clipMode || 'double_c';
        const members = {
          deeplKey: fields.deeplKey.value.trim(),
          openaiKey: fields.openaiKey.value.trim(),
          openaiBase: fields.openaiBase.value.trim() || settings.OPENAI_API_BASE,
          openaiModel: fields.openaiModel.value.trim() || settings.DEFAULT_MODEL,
          clipMode,
          clipboardWatch: clipMode === 'always',
          shotMode: shotSelect.value,
          targetLang: el('target-lang').value,
          engine: view.state.currentEngine,
          profile: profileSelect.value || 'general',
          glossary: glossary.parseGlossary(glossaryText.value),
        };
        view.state.currentProfile = members.profile;
        view.markChips();
        // A key that cannot be kept on this machine is not stored while the rest is: the page's
        // copy drops it too, and its field stays an edit not stored.
        let notKept = null;
        try {
          await app.saveSettings(members);
        } catch (error) {
          if (!error || !error.storedRest) throw error;
          notKept = error;
        }
        showBadge(s.glossary.length);
        for (const [name, field] of Object.entries(typed)) {
          if (!notKept || !notKept.members.includes(name)) markStored(field);
        }
        markLockedKeys();
        if (ctx.desktop) await ctx.bridge.setClipMode(s.clipMode);
        if (notKept) showSaveFailure(notKept);
        else flashTip(SAVED_TEXT, SAVED_MS);
      } catch (error) {
        showSaveFailure(error);
      } finally {
        saveButton.disabled = false;
      }
    }

    // ---- glossary and preset packs ----

    // Stores the glossary alone: edits typed into other fields wait for Save.
    function writeGlossary(list) {
      return app.saveSettings({glossary: list});
    }

    // The text area gains the packs' new terms ([{terms, name}], in order), and the glossary is
    // stored as the text area then reads, lines typed before included. A promise of the number
    // of terms added, once stored (0 at once when none is new); a refused write puts back what
    // the editor showed and rejects with the refusal.
    function appendPacks(packList) {
      let merged = {text: glossaryText.value, added: 0};
      for (const pack of packList) {
        const next = glossary.appendTerms(merged.text, pack.terms, pack.name);
        merged = {text: next.text, added: merged.added + next.added};
      }
      if (merged.added === 0) return Promise.resolve(0);
      const shown = showAndWriteGlossary(merged.text, filled.get(glossaryText), glossary.parseGlossary(merged.text));
      return shown.then(() => {
        if (glossaryText.value === merged.text) markStored(glossaryText);
        showBadge(s.glossary.length);
        return merged.added;
      });
    }

    const appendGlossaryTerms = (terms, packName) => appendPacks([{terms, name: packName}]);

    const packs = () => (root.QuorlinPresets && Array.isArray(root.QuorlinPresets.PACKS) ? root.QuorlinPresets.PACKS : []);

    // What an import stored, said where it was started: the button's label and the note
    // beside it; the label says imported only once the store did.
    function importInto(packList, b, note, importedLabel, ms) {
      b.disabled = true;
      return appendPacks(packList).then((n) => {
        flashLabel(b, importedLabel(n), ms);
        if (n > 0) {
          const othersPending = Object.values(fields).some(hasPendingEdit);
          flashNote(note, othersPending ? GLOSSARY_SAVED_TEXT : SAVED_TEXT, ms);
        }
      }, (error) => {
        flashLabel(b, '未能导入', ms);
        note.textContent = refusalText(error);
      }).finally(() => { b.disabled = false; });
    }

    const noteOf = (pack) => packNotes.get(pack);
    function importPack(pack, b) {
      return importInto([pack], b, noteOf(pack), (n) => (n > 0 ? '✓ 已导入(' + n + ')' : '已在库中'), IMPORTED_MS);
    }

    function textNode(tag, className, text) {
      const node = doc.createElement(tag);
      node.className = className;
      node.textContent = text;
      return node;
    }

    // Each pack card's note line and import button, for an import started from the preview.
    const packNotes = new Map();
    const packButtons = new Map();

    function renderPresetPacks() {
      const grid = el('pack-grid');
      grid.replaceChildren();
      packNotes.clear();
      packButtons.clear();
      for (const pack of packs()) {
        const card = doc.createElement('div');
        card.className = 'pack-card';
        const head = doc.createElement('div');
        head.className = 'pack-head';
        head.append(textNode('span', 'pack-name', pack.icon + ' ' + pack.name),
            textNode('span', 'pack-count', pack.terms.length + ' 词'));
        const actions = doc.createElement('div');
        actions.className = 'pack-actions';
        const importButton = button('+ 导入此包', 'btn btn-accent-soft', (b) => importPack(pack, b));
        actions.append(button('预览词条', 'btn btn-ghost', () => openPackPreview(pack)), importButton);
        const note = textNode('p', 'pack-tip', '');
        note.setAttribute('role', 'status');
        packNotes.set(pack, note);
        packButtons.set(pack, importButton);
        card.append(head, textNode('p', 'pack-desc', pack.desc), actions, note);
        grid.append(card);
      }
    }

    let previewed = null;
    let focusBeforePreview = null;

    function openPackPreview(pack) {
      previewed = pack;
      focusBeforePreview = doc.activeElement;
      el('pack-preview-title').textContent = pack.icon + ' ' + pack.name;
      el('pack-preview-desc').textContent = pack.desc;
      el('pack-preview-count').textContent = pack.terms.length + ' 个高频词条';
      const rows = el('pack-preview-terms');
      rows.replaceChildren();
      for (const term of pack.terms) {
        const row = doc.createElement('div');
        row.className = 'term-row';
        row.append(textNode('span', 'term-src', term.src), textNode('span', 'term-dst', term.dst));
        rows.append(row);
      }
      rows.scrollTop = 0;
      el('pack-preview').hidden = false;
      el('btn-pack-close').focus();
    }

    function closePackPreview() {
      el('pack-preview').hidden = true;
      previewed = null;
      if (focusBeforePreview && doc.contains(focusBeforePreview)) focusBeforePreview.focus();
      focusBeforePreview = null;
    }

    async function copyPreviewed(b) {
      if (!previewed) return;
      const text = glossary.termLines(previewed.terms);
      try {
        if (ctx.desktop) await ctx.bridge.copy(text);
        else await ctx.win.navigator.clipboard.writeText(text);
        flashLabel(b, '已复制！', COPIED_MS);
      } catch (error) {
        flashLabel(b, '复制失败', COPIED_MS);
      }
    }

    // Every pack in one write: the glossary is stored with all of them or with none.
    function importAll(b) {
      const list = packs().map((pack) => ({terms: pack.terms, name: pack.name}));
      return importInto(list, b, el('glossary-tip'), (n) => '✓ 已启用全部 (' + n + ' 新词)', IMPORTED_ALL_MS);
    }

    // The editor shows the text at once and the list is stored; a refused write puts back
    // what the editor showed, so it never shows a glossary that is not the stored one.
    function showAndWriteGlossary(text, stored, list) {
      const shown = {text: glossaryText.value, known: filled.has(glossaryText), stored: filled.get(glossaryText)};
      glossaryText.value = text;
      filled.set(glossaryText, stored);
      updateGlossaryBadgeFromText();
      return writeGlossary(list).catch((error) => {
        glossaryText.value = shown.text;
        if (shown.known) filled.set(glossaryText, shown.stored);
        else filled.delete(glossaryText);
        updateGlossaryBadgeFromText();
        throw error;
      });
    }

    // Clearing the glossary, as clearing the history, can be taken back for a few seconds.
    const glossaryClearer = main.undoClear.createUndoableClear({
      isEmpty: () => glossaryText.value.trim() === '' && glossary.shownTerms(s.glossary).length === 0,
      read: () => ({text: glossaryText.value, filled: filled.get(glossaryText), list: s.glossary}),
      empty: () => showAndWriteGlossary('', '', []),
      put: (kept) => showAndWriteGlossary(kept.text, kept.filled, kept.list),
    }, {
      setStatus: (text) => { tip.textContent = text; },
      statusText: () => tip.textContent,
      showUndo: (shown) => { glossaryUndo.hidden = !shown; },
      setTimeout: (fn, ms) => ctx.win.setTimeout(fn, ms),
      clearTimeout: (id) => ctx.win.clearTimeout(id),
    }, {cleared: GLOSSARY_CLEARED_TEXT, restored: GLOSSARY_RESTORED_TEXT});

    const reportingFailure = (action) => () => {
      try {
        Promise.resolve(action()).catch(showSaveFailure);
      } catch (error) {
        showSaveFailure(error);
      }
    };
    const clearGlossary = reportingFailure(glossaryClearer.clear);

    // ---- pet skin ----

    function emitSkin(id) {
      try {
        Promise.resolve(ctx.shell && ctx.shell.event.emit('skin-changed', id)).catch(() => {});
      } catch (e) {
        // without the shell no other page listens
      }
    }

    // Shows the skin everywhere this page shows one, and tells the other pages.
    function showPetSkin(skin) {
      main.showBrandAvatar(ctx, skin);
      for (const item of doc.querySelectorAll('[data-skin]')) {
        const on = item.dataset.skin === skin;
        item.classList.toggle('active', on);
        item.setAttribute('aria-pressed', on ? 'true' : 'false');
      }
      el('skin-note').textContent = cat.PET_NAMES[skin];
      emitSkin(skin);
      return skin;
    }

    const storedSkin = () => (ctx.store ? ctx.store.read(cat.PET_SKIN_KEY, null) : null);

    // Stores the skin and then shows it; a promise of the skin shown, which rejects with the
    // store's refusal while the picker goes on showing the stored one.
    function applyPetSkin(id) {
      const skin = cat.knownSkin(id);
      return ctx.store.commit(cat.PET_SKIN_KEY, skin).then(() => showPetSkin(skin));
    }

    // At start the stored skin shows; a stored id that is no skin is replaced by the one shown,
    // quietly (a disk that takes no write says so on the first change).
    function showStoredSkin() {
      const stored = storedSkin();
      const skin = showPetSkin(cat.knownSkin(stored));
      if (stored !== null && stored !== skin) ctx.store.commit(cat.PET_SKIN_KEY, skin).catch(() => {});
    }

    function renderSkins() {
      const grid = el('skin-grid');
      for (const id of cat.SKIN_ORDER) {
        const item = doc.createElement('button');
        item.type = 'button';
        item.className = 'skin-item';
        item.dataset.skin = id;
        const img = doc.createElement('img');
        img.alt = '';
        img.width = 48;
        img.height = 48;
        img.addEventListener('error', () => item.classList.add('no-avatar'));
        // Fetched once the settings view shows: the page's load, and its first paint, wait for
        // every image asked for at start.
        img.loading = 'lazy';
        img.src = cat.avatarOf(id);
        item.append(img, textNode('span', 'skin-name', cat.PET_NAMES[id]));
        item.addEventListener('click', () => {
          const note = el('skin-tip');
          applyPetSkin(id).then((skin) => flashNote(note, '已设置桌面伙伴为：' + cat.PET_NAMES[skin], SKIN_TIP_MS),
              (error) => { note.textContent = refusalText(error); });
        });
        grid.append(item);
      }
    }

    // ---- the AI service fields ----

    function wireKeyReveal() {
      for (const b of doc.querySelectorAll('[data-reveal]')) {
        const field = el(b.dataset.reveal);
        const label = () => {
          const word = field.type === 'password' ? '显示' : '隐藏';
          b.textContent = word;
          b.setAttribute('aria-label', word + '密钥');
        };
        label();
        b.addEventListener('click', () => {
          field.type = field.type === 'password' ? 'text' : 'password';
          label();
          field.focus();
        });
      }
    }

    function renderServiceHelpers() {
      const presets = el('provider-presets');
      for (const preset of cat.PROVIDER_PRESETS) {
        presets.append(button(preset.label, 'tag-btn', () => {
          fields.openaiBase.value = preset.base;
          const model = fields.openaiModel.value.trim();
          if (!model || model === settings.DEFAULT_MODEL) fields.openaiModel.value = preset.model;
          fields.openaiBase.focus();
        }));
      }
      const suggestions = el('model-suggestions');
      for (const [value, label] of cat.MODEL_SUGGESTIONS) {
        const option = doc.createElement('option');
        option.value = value;
        option.label = label;
        option.textContent = label;
        suggestions.append(option);
      }
      const tags = el('model-tags');
      for (const [label, value] of cat.MODEL_TAGS) {
        tags.append(button(label, 'tag-btn', () => {
          fields.openaiModel.value = value;
          fields.openaiModel.focus();
        }));
      }
    }

    function wire() {
      profileSelect.addEventListener('change', () => {
        view.state.currentProfile = profileSelect.value;
        app.saveSettings({profile: profileSelect.value}).catch(showSaveFailure);
        view.markChips();
      });
      clipSelect.addEventListener('change', () => {
        const clipMode = clipSelect.value || 'double_c';
        app.saveSettings({clipMode, clipboardWatch: clipMode === 'always'}).catch(showSaveFailure);
        if (ctx.desktop) ctx.quietly(() => ctx.bridge.setClipMode(clipMode));
      });
      shotSelect.addEventListener('change', () => {
        app.saveSettings({shotMode: shotSelect.value}).catch(showSaveFailure);
      });
      if (ctx.desktop) autostartBox.addEventListener('change', changeAutostart);
      else autostartBox.disabled = true;
      saveButton.addEventListener('click', save);
      el('btn-import-all').addEventListener('click', (event) => importAll(event.currentTarget));
      el('btn-glossary-clear').addEventListener('click', clearGlossary);
      glossaryUndo.addEventListener('click', reportingFailure(glossaryClearer.undo));
      el('btn-pack-close').addEventListener('click', closePackPreview);
      el('btn-pack-copy').addEventListener('click', (event) => copyPreviewed(event.currentTarget));
      el('btn-pack-import').addEventListener('click', () => {
        const pack = previewed;
        closePackPreview();
        if (pack) importPack(pack, packButtons.get(pack));
      });
      el('pack-preview').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          closePackPreview();
        }
      });
      // A click on the dimmed backdrop closes the preview as "×" does.
      el('pack-preview').addEventListener('click', (event) => {
        if (event.target === event.currentTarget) closePackPreview();
      });
      main.registry.on('profileChanged', (profile) => { profileSelect.value = profile; });
      main.registry.on('settingsChanged', fillStored);
    }

    fillOptions(profileSelect, cat.PROFILE_OPTIONS);
    fillOptions(clipSelect, cat.CLIP_MODE_OPTIONS);
    fillOptions(shotSelect, cat.SHOT_MODE_OPTIONS);
    renderServiceHelpers();
    renderPresetPacks();
    renderSkins();
    wireKeyReveal();
    wire();
    fillSettings();
    showStoredSkin();
    main.registry.addView('settings', {entered: fillSettings});
    return {fillSettings, applyPetSkin, appendGlossaryTerms, openPackPreview, renderPresetPacks,
      updateGlossaryBadgeFromText, save};
  };
})(typeof window !== 'undefined' ? window : globalThis);
