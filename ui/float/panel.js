// The float panel: a mini translator fed by typing, drops, pastes, the native side's events
// and (while "自动" is on) every copied text. Images are recognised by ocr_image first.
(function (root) {
  'use strict';

  const SETTINGS_KEY = 'ql_settings';
  const AUTO_KEY = 'ql_float_auto';
  const OPENAI_API_BASE = 'https://api.openai.com/v1';
  const DEFAULT_MODEL = 'gpt-4o-mini';
  const PLACEHOLDER = '输入文本，Ctrl+Enter 翻译';
  const PLACEHOLDER_IMAGE = '已附加图片 · 译文在下方';
  const COPIED_MS = 800;
  const NATIVE_PASTE_MS = 3000;  // how long after a paste the shell's image still belongs to it

  function defaultSettings() {
    return {engine: 'google', targetLang: 'zh-CN', deeplKey: '', openaiKey: '',
      openaiBase: OPENAI_API_BASE, openaiModel: DEFAULT_MODEL};
  }

  const errorText = (e) => (e && e.message) || (typeof e === 'string' ? e : String(e));
  // A refusal after the page's own words: the store's reason, without its own prefix.
  const refusalOf = (e) => (e && e.name === 'StorageRefused' && e.reason) || errorText(e);

  // ctx: {win, doc, bridge, store, engine, shape, intake, pet(state), now()}
  function createPanel(ctx) {
    const {doc, bridge, store, engine, intake} = ctx;
    const el = (id) => doc.getElementById(id);
    // The stored settings as they are now: another window may have stored new ones since.
    const storedSettings = () => {
      const stored = store.read(SETTINGS_KEY, null);
      return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : defaultSettings();
    };
    const settings = storedSettings();
    const p = {
      settings,
      currentEngine: engine.storedEngine(settings),
      autoClip: false,
      busy: false,
      ocrBusy: false,
      imgPayload: null,
      imgName: '',
      lastResult: null,
      pasteAt: -Infinity,
      nativeImage: null,  // {dataUrl, at}: the shell's image that came before the paste event
      pastedText: null,   // {before, start, end, after}: the input around a text paste
    };
    p.autoClip = store.read(AUTO_KEY, '0') === '1';
    const input = el('input');
    const output = el('output');
    const meta = el('meta');
    const target = el('target');

    function status(text) {
      meta.textContent = text;
      meta.title = text;
    }
    const pet = (state) => ctx.pet(state);
    const OUTPUT_EMPTY = output.textContent;
    // A failure takes the place of the last translation: an answer left beside the error
    // would pass for the answer to what failed (and be copied or read aloud as one).
    function forgetAnswer() {
      output.textContent = OUTPUT_EMPTY;
      p.lastResult = null;
    }
    function failed(text) {
      status(text);
      forgetAnswer();
      pet('sad');
    }
    function takeSettings(fresh) {
      p.settings = fresh;
      p.currentEngine = engine.storedEngine(fresh);
    }
    // Stores the members given on the record as stored now; the rest stays as stored. Resolves
    // true once stored; a refusal goes to say(text) and resolves false.
    const saveSettings = (members, say = status) => store.change(SETTINGS_KEY, members, defaultSettings, takeSettings)
        .then(() => true, (e) => {
          say('设置未能保存：' + refusalOf(e));
          return false;
        });
    const openPanel = () => ctx.shape.setMode('panel');

    function showImage(payload, name) {
      p.imgPayload = payload;
      p.imgName = name || '图片';
      const thumb = el('img-thumb');
      const src = payload.data || payload.url || '';
      thumb.hidden = !src;
      if (src) thumb.src = src;
      else thumb.removeAttribute('src');
      el('img-name').textContent = p.imgName;
      el('img-box').hidden = false;
      input.placeholder = PLACEHOLDER_IMAGE;
    }

    function clearImage() {
      p.imgPayload = null;
      p.imgName = '';
      el('img-box').hidden = true;
      el('img-thumb').removeAttribute('src');
      input.placeholder = PLACEHOLDER;
    }

    async function ocrAndTranslate(payload, name) {
      await openPanel();
      if (p.ocrBusy) return;
      p.ocrBusy = true;
      showImage(payload, name);
      status('正在识别' + (name ? '「' + name + '」' : '图片') + '中的文字…');
      pet('working');
      let reply;
      try {
        reply = await bridge.ocrImage(payload);
      } catch (e) {
        reply = {error: errorText(e)};
      } finally {
        p.ocrBusy = false;
      }
      if (!reply || reply.error) {
        failed('图片识别失败：' + ((reply && reply.error) || '未知错误'));
        return;
      }
      if (!reply.text) {
        status('图片中未识别到文字，试试清晰度更高的图');
        forgetAnswer();
        return;
      }
      await doTranslate(reply.text);
    }

    function officialAiTranslate(text, conf) {
      return root.QuorlinVendorAi.vendorAiTranslate('float', {auth: store.read('ql_auth', null),
        base: p.settings.syncBase, cloudFetch: bridge.cloudFetch, text, conf});
    }

    async function doTranslate(forcedText) {
      const text = String(forcedText !== undefined ? forcedText : input.value).trim();
      if (!text && p.imgPayload) return ocrAndTranslate(p.imgPayload, p.imgName);
      if (!text || p.busy) return undefined;
      p.busy = true;
      status('翻译中…');
      pet('working');
      try {
        takeSettings(storedSettings());
        const s = p.settings;
        const conf = engine.requestSettings(s, {engine: p.currentEngine, targetLang: target.value,
          profile: engine.storedProfile(s)});
        for (const k of Object.keys(conf)) if (conf[k] === undefined) delete conf[k];
        const route = engine.routeRequest('float', conf, text);
        let reply;
        if (route.route === engine.ROUTES.vendorAi) reply = await officialAiTranslate(text, conf);
        else if (route.route === engine.ROUTES.refused) throw new Error(route.error);
        else reply = await bridge.netTranslate(text, conf);
        if (!reply || reply.error) {
          failed('失败：' + engine.failureInWords((reply && reply.error) || '未知错误'));
        } else {
          output.textContent = reply.text;
          output.scrollTop = 0;
          status('');
          p.lastResult = {dst: reply.text, to: conf.targetLang};
          pet('happy');
        }
      } catch (e) {
        failed('失败：' + engine.failureInWords(errorText(e)));
      } finally {
        p.busy = false;
      }
      return undefined;
    }

    function readFileAsDataUrl(file) {
      return new Promise((resolve, reject) => {
        const reader = new ctx.win.FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(file);
      });
    }

    async function handleDrop(dt) {
      const what = intake.classifyDrop(dt);
      if (what.kind === 'file') {
        const url = await readFileAsDataUrl(what.file);
        return ocrAndTranslate({data: url}, what.file.name);
      }
      if (what.kind === 'image') return ocrAndTranslate(what.payload, what.name);
      if (what.kind === 'text') {
        await openPanel();
        clearImage();
        input.value = what.text;
        return doTranslate();
      }
      return undefined;
    }

    // A file the shell took from a drop the web view delivered without files.
    async function nativeDrop(payload) {
      if (!payload) return undefined;
      if (payload.dataUrl) return ocrAndTranslate({data: payload.dataUrl}, payload.name || '');
      await openPanel();
      clearImage();  // the earlier picture is not the one refused
      failed('图片识别失败：' + (payload.error || '未知错误'));
      return undefined;
    }

    function onPaste(event) {
      const items = event.clipboardData ? Array.from(event.clipboardData.items || []) : [];
      const image = items.find((item) => item.kind === 'file' && String(item.type).startsWith('image/'));
      if (!image) {
        // The shell reads the clipboard's image itself; it may have come before this event.
        const held = p.nativeImage;
        p.nativeImage = null;
        if (held && ctx.now() - held.at <= NATIVE_PASTE_MS) {
          event.preventDefault();
          ocrAndTranslate({data: held.dataUrl}, '剪贴板图片');
          return;
        }
        p.pasteAt = ctx.now();
        // The text goes in now; should the shell's image follow, the paste was the image's.
        p.pastedText = {before: input.value, start: input.selectionStart, end: input.selectionEnd, after: null};
        return;
      }
      event.preventDefault();
      p.pasteAt = -Infinity;
      p.pastedText = null;
      const file = image.getAsFile();
      if (file) readFileAsDataUrl(file).then((url) => ocrAndTranslate({data: url}, '剪贴板图片'));
    }

    function notePastedText(event) {
      if (p.pastedText && event.inputType === 'insertFromPaste') p.pastedText.after = input.value;
    }

    // A clipboard with an image and a text pastes the image alone, as when the web view
    // shows the image itself: the text it already put in is taken out again, unless the
    // user has typed since.
    function takeBackPastedText() {
      const pasted = p.pastedText;
      p.pastedText = null;
      if (!pasted || pasted.after === null || input.value !== pasted.after) return;
      input.value = pasted.before;
      input.setSelectionRange(pasted.start, pasted.end);
    }

    // The image the shell read from the clipboard for a paste the web view gave no image.
    function nativePaste(payload) {
      if (!payload || !payload.dataUrl || doc.activeElement !== input) return undefined;
      if (ctx.now() - p.pasteAt > NATIVE_PASTE_MS) {
        // Ahead of the web view's own paste event: kept for it a short while.
        p.nativeImage = {dataUrl: payload.dataUrl, at: ctx.now()};
        return undefined;
      }
      p.pasteAt = -Infinity;
      takeBackPastedText();
      return ocrAndTranslate({data: payload.dataUrl}, '剪贴板图片');
    }

    function updateAutoButton() {
      const button = el('btn-auto');
      button.classList.toggle('on', p.autoClip);
      button.title = p.autoClip ? '自动翻译剪贴板：已开启' : '自动翻译剪贴板：已关闭';
    }

    // The switch turns once its new state is stored; a refusal leaves it as stored.
    async function toggleAuto() {
      const wanted = !p.autoClip;
      try {
        await store.commit(AUTO_KEY, wanted ? '1' : '0');
      } catch (e) {
        status('自动翻译剪贴板未能' + (wanted ? '开启' : '关闭') + '：' + refusalOf(e));
        return;
      }
      p.autoClip = wanted;
      updateAutoButton();
      bridge.setClipboardWatch(p.autoClip).catch(() => {});
      if (p.autoClip) input.focus();
    }

    function onClipboardChanged(text) {
      if (!p.autoClip || !intake.acceptsClipboardText(text)) return undefined;
      clearImage();
      input.value = text;
      return doTranslate();
    }

    async function onTranslateText(text) {
      if (typeof text !== 'string' || !text.trim()) return undefined;
      await openPanel();
      input.value = text;
      return doTranslate();
    }

    async function onShotPending(payload) {
      await openPanel();
      if (payload && payload.image) showImage({data: payload.image}, '截图');
      status((payload && payload.msg) || '正在识别截图文字…');
    }

    function onShotError(text) {
      failed(text || '截图识别失败');
    }

    function copyResult() {
      if (!p.lastResult) return;
      bridge.copy(p.lastResult.dst).catch(() => {});
      const button = el('btn-copy');
      button.textContent = '已复制';
      button.classList.add('copied');
      ctx.win.setTimeout(() => {
        button.textContent = '复制';
        button.classList.remove('copied');
      }, COPIED_MS);
    }

    function speakResult() {
      if (!p.lastResult) return;
      try {
        const synth = ctx.win.speechSynthesis;
        synth.cancel();
        const utterance = new ctx.win.SpeechSynthesisUtterance(p.lastResult.dst);
        utterance.lang = p.lastResult.to;
        synth.speak(utterance);
      } catch (e) {
        // no speech here
      }
    }

    const KEY_FIELDS = [['set-deepl-key', 'deeplKey', ''], ['set-openai-key', 'openaiKey', ''],
      ['set-openai-base', 'openaiBase', OPENAI_API_BASE], ['set-openai-model', 'openaiModel', DEFAULT_MODEL]];

    // The settings pane from the stored settings: rows for the stored engine's keys, the shot
    // mode. A field the user is in keeps what is typed there.
    function fillSettingsPane() {
      const eng = p.currentEngine;
      el('row-deepl').hidden = eng !== 'deepl';
      for (const id of ['row-openai-key', 'row-openai-base', 'row-openai-model']) el(id).hidden = eng !== 'openai';
      // A stored key that does not open this run shows as kept, locked, not as empty.
      const locked = typeof store.locked === 'function' ? store.locked(SETTINGS_KEY) : [];
      for (const [id, member, fallback] of KEY_FIELDS) {
        const field = el(id);
        if (doc.activeElement === field) continue;
        field.value = p.settings[member] || fallback;
        if (field.dataset.placeholder === undefined) field.dataset.placeholder = field.placeholder;
        field.placeholder = locked.includes(member) && !field.value ? root.QuorlinStore.LOCKED_TEXT : field.dataset.placeholder;
      }
      const shotMode = p.settings.shotMode || 'inplace';
      for (const radio of doc.querySelectorAll('input[name=shot-mode]')) radio.checked = radio.value === shotMode;
      showStoredBallSize();
    }

    // The slider shows the ball's size, which is the stored one.
    function showStoredBallSize() {
      const slider = el('set-ball-size');
      slider.value = String(ctx.shape.state.ballSize);
      el('ball-size-value').textContent = slider.value + 'px';
    }

    function installSettings() {
      const pane = el('settings');
      const paneTip = el('settings-tip');
      // The pane covers the panel's foot: what it stored, or why not, is said inside it, and a
      // refused change puts its controls back to what is stored.
      const savePane = (members) => {
        paneTip.textContent = '';
        return saveSettings(members, (text) => {
          paneTip.textContent = text;
          takeSettings(storedSettings());
          fillSettingsPane();
        });
      };
      for (const [id, member] of KEY_FIELDS) {
        const field = el(id);
        field.addEventListener('change', () => savePane({[member]: field.value.trim()}));
      }
      const slider = el('set-ball-size');
      const sizeValue = el('ball-size-value');
      slider.addEventListener('input', () => {
        const size = Number(slider.value);
        sizeValue.textContent = size + 'px';
        // The ball takes the size once it is stored, so it never shows one a restart loses.
        savePane({ballSize: size}).then((stored) => {
          if (stored) ctx.shape.setBallSize(size);
        });
      });
      for (const radio of doc.querySelectorAll('input[name=shot-mode]')) {
        radio.addEventListener('change', () => {
          if (radio.checked) savePane({shotMode: radio.value});
        });
      }
      fillSettingsPane();
      el('btn-gear').addEventListener('click', () => { pane.hidden = false; });
      el('btn-back').addEventListener('click', () => {
        pane.hidden = true;
        paneTip.textContent = '';
      });
    }

    // Another window stored new settings: the pane and the target list show them.
    function followStoredSettings() {
      const before = p.settings.targetLang;
      takeSettings(storedSettings());
      if (p.settings.targetLang !== before && doc.activeElement !== target) {
        engine.showStoredTarget(target, p.settings.targetLang || 'zh-CN');
      }
      fillSettingsPane();
    }

    function install() {
      engine.fillTargetSelect(target, p.settings.targetLang || 'zh-CN');
      // The translation into the new target follows once it is stored; a refusal stays on the
      // foot line, and the list shows the stored target again.
      target.addEventListener('change', async () => {
        target.blur();
        if (!(await saveSettings({targetLang: target.value}))) {
          engine.showStoredTarget(target, storedSettings().targetLang || 'zh-CN');
          return;
        }
        if (input.value.trim() || p.imgPayload) doTranslate();
      });
      el('btn-translate').addEventListener('click', () => doTranslate());
      input.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          doTranslate();
        }
      });
      input.addEventListener('paste', onPaste);
      input.addEventListener('input', notePastedText);
      el('img-remove').addEventListener('click', () => {
        clearImage();
        status('');
      });
      el('btn-copy').addEventListener('click', copyResult);
      el('btn-speak').addEventListener('click', speakResult);
      el('btn-auto').addEventListener('click', toggleAuto);
      updateAutoButton();
      installSettings();
      if (typeof store.watch === 'function') store.watch(SETTINGS_KEY, followStoredSettings);
      bridge.onFloatTranslateText(onTranslateText);
      bridge.onFloatShotPending(onShotPending);
      bridge.onFloatShotError(onShotError);
      bridge.onFloatClipboardChanged(onClipboardChanged);
      if (p.autoClip) bridge.setClipboardWatch(true).catch(() => {});
    }

    return {state: p, install, handleDrop, nativeDrop, nativePaste, showImage, clearImage,
      ocrAndTranslate, officialAiTranslate, doTranslate, onClipboardChanged, onTranslateText,
      onShotPending, onShotError, showNotice: status, settingsOpen: () => !el('settings').hidden,
      closeSettings: () => { el('settings').hidden = true; }};
  }

  const api = {createPanel, defaultSettings};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinFloat = Object.assign(root.QuorlinFloat || {}, api);
  }
})(typeof window !== 'undefined' ? window : globalThis);
