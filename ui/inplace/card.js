// The in-place card: one screenshot at a time, learnt from the native events and a poll of
// the in-place state, its blocks translated in one numbered request, shown as text or drawn
// over the picture, with the toolbar's copy, read-aloud, pin, open-in-main and close.
(function (root) {
  'use strict';

  const SETTINGS_KEY = 'ql_settings';
  const POLL_MS = 150;
  const RECOGNISING = '正在识别截图文字…';
  const COPIED_TEXT_MS = 1000;
  const COPIED_IMAGE_MS = 1200;

  const fallbackSettings = () => ({engine: 'google', targetLang: 'zh-CN', shotMode: 'image'});
  const errorText = (e) => (e && e.message) || (typeof e === 'string' && e) || String(e);

  // ctx: {win, doc, bridge (or null without the shell), store, engine, batch, draw, lines,
  // createPictureView}
  function createCard(ctx) {
    const {win, doc, bridge, store, engine, batch, draw} = ctx;
    const el = (id) => doc.getElementById(id);
    // The stored settings as they are now: another window may have stored new ones since the
    // card started, and a request goes out with those.
    const storedSettings = () => {
      const stored = store.read(SETTINGS_KEY, null);
      return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : fallbackSettings();
    };
    let settings = storedSettings();
    const s = {
      currentImage: null,
      currentBlocks: [],
      currentImgW: 1,
      currentImgH: 1,
      currentRawText: '',
      currentDstText: '',
      currentView: 'image',
      lastHandledEpoch: 0,
      // The newest capture the card shows and the newest it has started translating: the shell
      // sends each event twice and the page hears each twice, and the poll may bring the
      // same capture too, yet each capture is translated once.
      shownEpoch: 0,
      translatedEpoch: 0,
      // Raised by every new capture and every pass: only the latest pass shows its outcome.
      passSerial: 0,
      isOriginalShown: false,
      isPinned: false,
    };
    const dstBox = el('dst-box');
    const target = el('target');
    const engineLabel = el('engine-label');
    const pictureView = ctx.createPictureView({win, doc, draw, copyText: (text) => copyTextContent(text)});
    const lineBoxes = ctx.lines.createLineBoxes({win, view: el('text-view'),
      source: {box: el('src-box'), text: el('src-text')}, target: dstBox});

    // Without the shell every command answers nothing.
    const call = (member, ...args) => (bridge ? bridge[member](...args) : Promise.resolve(undefined));
    const storedEngine = () => settings.engine || 'google';

    // ---- views and loading display

    function switchView(mode) {
      s.currentView = mode === 'image' ? 'image' : 'text';
      const image = s.currentView === 'image';
      el('tab-image').classList.toggle('active', image);
      el('tab-text').classList.toggle('active', !image);
      el('image-view').classList.toggle('active', image);
      el('text-view').classList.toggle('active', !image);
      for (const id of ['hint', 'btn-original', 'btn-copy-image']) el(id).hidden = !image;
      if (image) {
        pictureView.layoutPicture();
        renderImageOverlay();
      } else {
        lineBoxes.fit();
      }
    }
    const viewFor = (shotMode) => (shotMode === 'inplace' ? 'text' : 'image');

    function setDstText(text) {
      dstBox.replaceChildren(doc.createTextNode(text));
      dstBox.scrollTop = 0;
      lineBoxes.fit();
    }

    function showLoading(msg) {
      el('scan').classList.add('shown');
      el('pill').classList.add('shown');
      el('pill-text').textContent = msg;
      const row = doc.createElement('div');
      row.className = 'loading';
      const spinner = doc.createElement('span');
      spinner.className = 'spinner';
      row.append(spinner, doc.createTextNode(msg));
      dstBox.replaceChildren(row);
      lineBoxes.fit();
    }

    function hideLoading() {
      el('scan').classList.remove('shown');
      el('pill').classList.remove('shown');
    }

    function showSource(text) {
      el('src-text').textContent = text;
      el('src-text').scrollTop = 0;
      el('src-box').hidden = false;
      lineBoxes.fit();
    }

    // ---- translation

    function vendorAiTranslate(text, conf) {
      return root.QuorlinVendorAi.vendorAiTranslate('inplace', {auth: store.read('ql_auth', null),
        base: settings.syncBase, cloudFetch: (url, options) => call('cloudFetch', url, options), text, conf});
    }

    async function invokeTranslate(text, targetLang) {
      const conf = engine.requestSettings(settings, {engine: storedEngine(), targetLang,
        profile: settings.profile || 'general'});
      const route = engine.routeRequest('inplace', conf, text);
      if (route.route === engine.ROUTES.refused) throw new Error(route.error);
      if (!bridge) throw new Error('翻译仅桌面客户端可用');
      if (route.route === engine.ROUTES.vendorAi) return vendorAiTranslate(text, conf);
      const answer = await bridge.netTranslate(text, conf);
      if (!answer || answer.error) throw new Error((answer && answer.error) || '网络异常');
      return typeof answer === 'string' ? answer : answer.text;
    }

    // The engine's reason goes beside the failure in the foot too (the image view shows no
    // translation box), on up to two lines there, the whole of it in the label's title.
    function failTranslation(e) {
      hideLoading();
      const message = '翻译失败：' + engine.failureInWords(errorText(e));
      setDstText(message);
      engineLabel.textContent = message;
      engineLabel.title = message;
      el('foot').classList.add('failed');
    }

    function setEngineLabel(text) {
      engineLabel.textContent = text;
      engineLabel.title = '';
      el('foot').classList.remove('failed');
    }

    // Epochs count captures from 1; a delivery without one stands for a capture of its own.
    const numbered = (epoch) => typeof epoch === 'number' && epoch > 0;

    // A new capture for the card, not a repeat of one it shows already.
    function claimCapture(epoch) {
      if (!numbered(epoch)) return true;
      if (epoch <= s.shownEpoch) return false;
      s.shownEpoch = epoch;
      return true;
    }

    // The first delivery of a capture's text, and not of a capture the card has left behind.
    function claimTranslation(epoch) {
      if (!numbered(epoch)) return true;
      if (epoch <= s.translatedEpoch || epoch < s.shownEpoch) return false;
      s.translatedEpoch = epoch;
      return true;
    }

    function startPass() {
      s.passSerial += 1;
      const pass = s.passSerial;
      return () => pass === s.passSerial;
    }

    async function translateAll(blocks, targetLang) {
      if (!blocks.length) return;
      const current = startPass();
      settings = storedSettings();
      showLoading('正在翻译文字…');
      try {
        const translations = await batch.translateBlocks(blocks, (text) => invokeTranslate(text, targetLang),
            storedEngine());
        if (!current()) return;
        blocks.forEach((block, i) => { block.translation = translations[i]; });
        s.currentDstText = batch.joinTranslations(blocks, translations);
        setDstText(s.currentDstText);
        hideLoading();
        renderImageOverlay();
        setEngineLabel(batch.engineLabel(settings.engine, blocks.length));
      } catch (e) {
        if (current()) failTranslation(e);
      }
    }

    async function doFallbackTranslate(text) {
      const raw = String(text || '').trim();
      if (!raw) return;
      const current = startPass();
      settings = storedSettings();
      s.currentRawText = raw;
      showSource(raw);
      showLoading('正在翻译中…');
      try {
        const translation = await invokeTranslate(raw, target.value);
        if (!current()) return;
        s.currentDstText = translation;
        setDstText(s.currentDstText);
        hideLoading();
        setEngineLabel(batch.engineLabel(settings.engine));
      } catch (e) {
        if (current()) failTranslation(e);
      }
    }

    // epoch: the capture the detail belongs to (its event names it; the poll gives the state's).
    async function handleOcrDetail(detail, epoch = detail && detail.epoch) {
      if (!detail || typeof detail !== 'object') return;
      if (!claimTranslation(epoch)) return;
      s.currentImgW = detail.imgW || 1;
      s.currentImgH = detail.imgH || 1;
      s.currentBlocks = Array.isArray(detail.blocks) ? detail.blocks : [];
      s.currentRawText = detail.fullText || '';
      showSource(s.currentRawText);
      if (detail.imageB64) setPicture(detail.imageB64);
      if (detail.shotMode) switchView(viewFor(detail.shotMode));
      await pictureView.whenPictureReady();
      pictureView.layoutPicture();
      if (s.currentBlocks.length) await translateAll(s.currentBlocks, target.value);
      else if (s.currentRawText.trim()) await doFallbackTranslate(s.currentRawText);
    }

    function showRecognitionError(message) {
      hideLoading();
      setDstText('识别失败：' + message);
    }

    // ---- native events and the state poll

    function onShotPending(payload, epoch = payload && payload.epoch) {
      const p = payload && typeof payload === 'object' ? payload : {};
      if (!claimCapture(epoch)) return;
      s.passSerial += 1;
      setPicture(p.image || null);
      pictureView.clearOverlay();
      s.currentBlocks = [];
      el('src-box').hidden = true;
      el('src-text').textContent = '';
      s.currentDstText = '';
      showLoading(p.msg || RECOGNISING);
      if (p.shotMode) switchView(viewFor(p.shotMode));
    }

    function onTranslateText(payload) {
      if (s.currentBlocks.length) return;
      const object = payload && typeof payload === 'object';
      const text = object ? payload.text : payload;
      if (!claimTranslation(object ? payload.epoch : undefined)) return;
      if (String(text || '').trim()) {
        doFallbackTranslate(text);
      } else {
        hideLoading();
        setDstText('未识别到文字，请重试或将选框拉大');
      }
    }

    function onShotError(payload) {
      s.passSerial += 1;
      showRecognitionError(payload || '未知错误');
      setEngineLabel('识别失败');
    }

    // A poll acts once per capture; what comes later for the same capture comes by event.
    async function syncState() {
      let state;
      try {
        state = await call('getInplaceState');
      } catch (e) {
        return;
      }
      if (!state || state.epoch === s.lastHandledEpoch) return;
      s.lastHandledEpoch = state.epoch;
      const pending = state.pending && typeof state.pending === 'object' ? state.pending : null;
      // The capture begins here when its events have not come yet, and they then repeat it.
      if (pending) onShotPending(pending, state.epoch);
      if (state.detail) handleOcrDetail(state.detail, state.epoch);
      else if (state.text) {
        if (claimTranslation(state.epoch)) doFallbackTranslate(state.text);
      } else if (state.error) showRecognitionError(state.error);
    }

    function poll() {
      syncState().finally(() => win.setTimeout(poll, POLL_MS));
    }

    // ---- the picture and the translations over it

    function setPicture(src) {
      s.currentImage = src || null;
      pictureView.setPicture(src);
    }

    const renderImageOverlay = () => pictureView.renderOverlay(s.currentBlocks, s.currentImgW, s.currentImgH);

    function setOriginalView(show) {
      s.isOriginalShown = show;
      pictureView.setLayerClass('original', show);
      const button = el('btn-original');
      button.classList.toggle('on', show);
      button.textContent = show ? '译文' : '原图';
    }

    // ---- the toolbar

    async function copyTextContent(text) {
      if (!text) return;
      try {
        if (!bridge) throw new Error('no shell');
        await bridge.copy(text);
      } catch (e) {
        try {
          await win.navigator.clipboard.writeText(text);
        } catch (ignored) {
          // Neither could write: nothing more to try.
        }
      }
    }

    function restoreLater(button, label, mark, ms) {
      win.setTimeout(() => {
        button.textContent = label;
        button.classList.remove(mark);
      }, ms);
    }

    async function copyAnnotatedImage() {
      if (!s.currentImage || !pictureView.pictureLoaded() || !s.currentBlocks.length) return;
      const button = el('btn-copy-image');
      button.classList.add('on');
      button.textContent = '合成中…';
      try {
        if (!bridge) throw new Error('no shell');
        await bridge.copyImage(pictureView.composePicture(s.currentBlocks));
        button.textContent = '已复制译图';
      } catch (e) {
        button.textContent = '复制失败';
      }
      restoreLater(button, '复制译图', 'on', COPIED_IMAGE_MS);
    }

    function copyTranslation() {
      if (!s.currentDstText) return;
      copyTextContent(s.currentDstText);
      const button = el('btn-copy-text');
      button.textContent = '已复制';
      button.classList.add('done');
      restoreLater(button, '复制译文', 'done', COPIED_TEXT_MS);
    }

    function speak() {
      if (!s.currentDstText) return;
      try {
        const synth = win.speechSynthesis;
        synth.cancel();
        const utterance = new win.SpeechSynthesisUtterance(s.currentDstText);
        utterance.lang = target.value;
        synth.speak(utterance);
      } catch (e) {
        // No speech here: reading aloud is a convenience.
      }
    }

    function togglePin() {
      s.isPinned = !s.isPinned;
      const button = el('btn-pin');
      button.classList.toggle('on', s.isPinned);
      button.title = s.isPinned ? '已固定（点击取消）' : '固定置顶';
    }

    // ---- input

    // The card translates into the new target once it is stored. A refusal stays in the foot
    // (no translation writes over it) and the list shows the stored target again, which the
    // card's translation is in.
    async function changeTarget() {
      target.blur();
      try {
        await store.change(SETTINGS_KEY, {targetLang: target.value}, fallbackSettings, (stored) => { settings = stored; });
      } catch (e) {
        settings = storedSettings();
        engine.showStoredTarget(target, settings.targetLang || 'zh-CN');
        const message = '目标语言未能保存：' + ((e && e.name === 'StorageRefused' && e.reason) || errorText(e));
        engineLabel.textContent = message;
        engineLabel.title = message;
        el('foot').classList.add('failed');
        return;
      }
      setOriginalView(false);
      if (s.currentBlocks.length) {
        pictureView.setLayerClass('dim', true);
        translateAll(s.currentBlocks, target.value).finally(() => pictureView.setLayerClass('dim', false));
      } else if (s.currentRawText) {
        doFallbackTranslate(s.currentRawText);
      }
    }

    const typing = (node) => !!node && (node.tagName === 'INPUT' || node.tagName === 'SELECT');

    function onKeyDown(event) {
      if (event.key === 'Escape') {
        event.preventDefault();  // handled: an unhandled key would cost the next card its first
        call('hideInplace').catch(() => {});
      } else if (event.key === 'Tab') {
        event.preventDefault();
        switchView(s.currentView === 'image' ? 'text' : 'image');
      } else if (event.key === ' ' && !event.repeat && !typing(doc.activeElement)) {
        event.preventDefault();
        setOriginalView(true);
      }
    }

    function onKeyUp(event) {
      if (event.key === ' ' && !typing(doc.activeElement)) setOriginalView(false);
    }

    // Dragging the window from the head's own surface, not from its controls.
    function onHeadDown(event) {
      if (event.button !== 0 || event.target.closest('button, select')) return;
      const own = win.__QUORLIN__ && win.__QUORLIN__.window.getCurrentWindow();
      if (own && own.startDragging) own.startDragging().catch(() => {});
    }

    // Another window stored a new target: the list shows it, unless the user is choosing.
    function followStoredSettings() {
      const before = settings.targetLang;
      settings = storedSettings();
      if (settings.targetLang !== before && doc.activeElement !== target) {
        engine.showStoredTarget(target, settings.targetLang || 'zh-CN');
      }
    }

    function install() {
      engine.fillTargetSelect(target, settings.targetLang || 'zh-CN');
      if (typeof store.watch === 'function') store.watch(SETTINGS_KEY, followStoredSettings);
      el('tab-image').addEventListener('click', () => switchView('image'));
      el('tab-text').addEventListener('click', () => switchView('text'));
      // A choice in a select fires both input and change; each run is a batch request (for a
      // member, counted against the AI quota), so only change runs it.
      target.addEventListener('change', changeTarget);
      el('btn-original').addEventListener('click', () => setOriginalView(!s.isOriginalShown));
      el('btn-copy-image').addEventListener('click', copyAnnotatedImage);
      el('btn-copy-text').addEventListener('click', copyTranslation);
      el('btn-speak').addEventListener('click', speak);
      el('btn-pin').addEventListener('click', togglePin);
      el('btn-open-main').addEventListener('click', () =>
        call('openInMain', s.currentRawText || null, s.currentImage || null).catch(() => {}));
      el('btn-close').addEventListener('click', () => call('hideInplace').catch(() => {}));
      el('head').addEventListener('mousedown', onHeadDown);
      doc.addEventListener('keydown', onKeyDown);
      doc.addEventListener('keyup', onKeyUp);
      win.addEventListener('resize', () => {
        pictureView.layoutPicture();
        renderImageOverlay();
        lineBoxes.fit();
      });
      lineBoxes.install();
      if (bridge) {
        bridge.onShotPending(onShotPending);
        bridge.onTranslateDetail(handleOcrDetail);
        bridge.onTranslateText(onTranslateText);
        bridge.onShotError(onShotError);
      }
      showLoading(RECOGNISING);
      switchView('image');
      poll();
    }

    return {install, state: s, switchView, renderImageOverlay, setOriginalView, copyAnnotatedImage};
  }

  const api = Object.freeze({createCard});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinInplace = Object.assign(root.QuorlinInplace || {}, api);
  }
})(typeof window !== 'undefined' ? window : globalThis);
