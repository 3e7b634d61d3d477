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

  // ctx: {win, doc, bridge (or null without the shell), store, engine, batch, draw, createPictureView}
  function createCard(ctx) {
    const {win, doc, bridge, store, engine, batch, draw} = ctx;
    const el = (id) => doc.getElementById(id);
    const stored = store.read(SETTINGS_KEY, null);
    const settings = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : fallbackSettings();
    const s = {
      currentImage: null,
      currentBlocks: [],
      currentImgW: 1,
      currentImgH: 1,
      currentRawText: '',
      currentDstText: '',
      currentView: 'image',
      lastHandledEpoch: 0,
      isOriginalShown: false,
      isPinned: false,
    };
    const dstBox = el('dst-box');
    const target = el('target');
    const engineLabel = el('engine-label');
    const pictureView = ctx.createPictureView({win, doc, draw, copyText: (text) => copyTextContent(text)});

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
      }
    }
    const viewFor = (shotMode) => (shotMode === 'inplace' ? 'text' : 'image');

    function setDstText(text) {
      dstBox.replaceChildren(doc.createTextNode(text));
      dstBox.scrollTop = 0;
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
    }

    function hideLoading() {
      el('scan').classList.remove('shown');
      el('pill').classList.remove('shown');
    }

    function showSource(text) {
      el('src-text').textContent = text;
      el('src-box').hidden = false;
    }

    // ---- translation

    function vendorAiTranslate(text, conf) {
      return root.QuorlinVendorAi.vendorAiTranslate('inplace', {auth: store.read('ql_auth', null),
        base: settings.syncBase, cloudFetch: (url, options) => call('cloudFetch', url, options), text, conf});
    }

    async function invokeTranslate(text, targetLang) {
      const conf = engine.requestSettings(settings, {engine: storedEngine(), targetLang,
        profile: settings.profile || 'general'});
      const route = engine.routeRequest('inplace', conf);
      if (route.route === engine.ROUTES.refused) throw new Error(route.error);
      if (!bridge) throw new Error('翻译仅桌面客户端可用');
      if (route.route === engine.ROUTES.vendorAi) return vendorAiTranslate(text, conf);
      const answer = await bridge.netTranslate(text, conf);
      if (!answer || answer.error) throw new Error((answer && answer.error) || '网络异常');
      return typeof answer === 'string' ? answer : answer.text;
    }

    function failTranslation(e) {
      hideLoading();
      setDstText('翻译失败：' + errorText(e));
    }

    async function translateAll(blocks, targetLang) {
      if (!blocks.length) return;
      showLoading('正在翻译文字…');
      try {
        const translations = await batch.translateBlocks(blocks, (text) => invokeTranslate(text, targetLang),
            storedEngine());
        blocks.forEach((block, i) => { block.translation = translations[i]; });
        s.currentDstText = batch.joinTranslations(blocks, translations);
        setDstText(s.currentDstText);
        hideLoading();
        renderImageOverlay();
        engineLabel.textContent = batch.engineLabel(settings.engine, blocks.length);
      } catch (e) {
        failTranslation(e);
        engineLabel.textContent = '翻译失败';
      }
    }

    async function doFallbackTranslate(text) {
      const raw = String(text || '').trim();
      if (!raw) return;
      s.currentRawText = raw;
      showSource(raw);
      showLoading('正在翻译中…');
      try {
        s.currentDstText = await invokeTranslate(raw, target.value);
        setDstText(s.currentDstText);
        hideLoading();
        engineLabel.textContent = batch.engineLabel(settings.engine);
      } catch (e) {
        failTranslation(e);
      }
    }

    async function handleOcrDetail(detail) {
      if (!detail || typeof detail !== 'object') return;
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

    function onShotPending(payload) {
      const p = payload && typeof payload === 'object' ? payload : {};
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
      const text = payload && typeof payload === 'object' ? payload.text : payload;
      if (String(text || '').trim()) {
        doFallbackTranslate(text);
      } else {
        hideLoading();
        setDstText('未识别到文字，请重试或将选框拉大');
      }
    }

    function onShotError(payload) {
      showRecognitionError(payload || '未知错误');
      engineLabel.textContent = '识别失败';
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
      if (pending && pending.image) {
        setPicture(pending.image);
        if (pending.shotMode) switchView(viewFor(pending.shotMode));
      }
      if (state.detail) handleOcrDetail(state.detail);
      else if (state.text) doFallbackTranslate(state.text);
      else if (state.error) showRecognitionError(state.error);
      else if (pending) showLoading(pending.msg || RECOGNISING);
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

    function changeTarget() {
      settings.targetLang = target.value;
      store.write(SETTINGS_KEY, settings);
      setOriginalView(false);
      if (s.currentBlocks.length) {
        pictureView.setLayerClass('dim', true);
        translateAll(s.currentBlocks, target.value).finally(() => pictureView.setLayerClass('dim', false));
      } else if (s.currentRawText) {
        doFallbackTranslate(s.currentRawText);
      }
      target.blur();
    }

    const typing = (node) => !!node && (node.tagName === 'INPUT' || node.tagName === 'SELECT');

    function onKeyDown(event) {
      if (event.key === 'Escape') {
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

    function install() {
      engine.fillTargetSelect(target, settings.targetLang || 'zh-CN');
      el('tab-image').addEventListener('click', () => switchView('image'));
      el('tab-text').addEventListener('click', () => switchView('text'));
      target.addEventListener('input', changeTarget);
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
      });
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
