// The shell's page API, injected before any page script runs. Pages reach native code only
// through this object; the native side decides which window a message came from.
(function installQuorlinPageApi(label, pageKeys, storageStart) {
  'use strict';
  if (window.__QUORLIN__) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.quorlin;
  if (!channel) return;

  // Every reply is an envelope in JSON text, {ok, value} or {ok: false, error}; a refusal
  // rejects with the plain text, as the pages expect.
  async function post(message) {
    const envelope = JSON.parse(await channel.postMessage(message));
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  }

  const listeners = new Map();  // event name -> Map(id -> callback)
  let nextListenerId = 1;

  function dispatch(recordText) {
    let record;
    try {
      record = JSON.parse(recordText);
    } catch (e) {
      return;
    }
    const callbacks = listeners.get(record.event);
    if (!callbacks) return;
    for (const [id, callback] of Array.from(callbacks)) {
      try {
        callback({event: record.event, id, payload: record.payload, target: record.target});
      } catch (e) {
        console.error(e);
      }
    }
  }
  Object.defineProperty(window, '__QUORLIN_DISPATCH__', {value: dispatch});

  function unlistenById(name, id) {
    const callbacks = listeners.get(name);
    if (callbacks) callbacks.delete(id);
  }

  async function listen(name, callback) {
    if (typeof callback !== 'function') throw new Error('listen: callback must be a function');
    await post({kind: 'window', op: 'listen', args: {event: String(name)}});
    if (!listeners.has(name)) listeners.set(name, new Map());
    const id = nextListenerId++;
    listeners.get(name).set(id, callback);
    return () => unlistenById(name, id);
  }

  async function once(name, callback) {
    const unlisten = await listen(name, (event) => {
      unlisten();
      callback(event);
    });
    return unlisten;
  }

  function emit(name, payload) {
    return post({kind: 'window', op: 'emit', args: {event: String(name), payload: payload ?? null}});
  }

  function emitTo(target, name, payload) {
    return post({
      kind: 'window',
      op: 'emitTo',
      args: {target: String(target), event: String(name), payload: payload ?? null},
    });
  }

  function invoke(cmd, args) {
    return post({kind: 'invoke', cmd: String(cmd), args: args === undefined ? {} : args});
  }

  class LogicalSize {
    constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
  }
  class PhysicalSize {
    constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }
  class LogicalPosition {
    constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
  }
  class PhysicalPosition {
    constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }

  function windowOp(op, args) { return post({kind: 'window', op, args: args || {}}); }
  const asPhysicalPosition = (p) => new PhysicalPosition(p.x, p.y);
  const asPhysicalSize = (s) => new PhysicalSize(s.width, s.height);

  // Every operation a page might ask for is offered; the native side grants or refuses it.
  const ownWindow = Object.freeze({
    label,
    outerPosition: () => windowOp('outerPosition').then(asPhysicalPosition),
    innerPosition: () => windowOp('innerPosition').then(asPhysicalPosition),
    innerSize: () => windowOp('innerSize').then(asPhysicalSize),
    outerSize: () => windowOp('outerSize').then(asPhysicalSize),
    scaleFactor: () => windowOp('scaleFactor'),
    isVisible: () => windowOp('isVisible'),
    isFocused: () => windowOp('isFocused'),
    isMaximized: () => windowOp('isMaximized'),
    isMinimized: () => windowOp('isMinimized'),
    isFullscreen: () => windowOp('isFullscreen'),
    isDecorated: () => windowOp('isDecorated'),
    isResizable: () => windowOp('isResizable'),
    title: () => windowOp('title'),
    theme: () => windowOp('theme'),
    currentMonitor: () => windowOp('currentMonitor'),
    primaryMonitor: () => windowOp('primaryMonitor'),
    availableMonitors: () => windowOp('availableMonitors'),
    cursorPosition: () => windowOp('cursorPosition').then(asPhysicalPosition),
    close: () => windowOp('close'),
    hide: () => windowOp('hide'),
    show: () => windowOp('show'),
    setFocus: () => windowOp('setFocus'),
    setPosition: (position) => windowOp('setPosition', {position}),
    setSize: (size) => windowOp('setSize', {size}),
    startDragging: () => windowOp('startDragging'),
    minimize: () => windowOp('minimize'),
    unminimize: () => windowOp('unminimize'),
    toggleMaximize: () => windowOp('toggleMaximize'),
    maximize: () => windowOp('maximize'),
    unmaximize: () => windowOp('unmaximize'),
    center: () => windowOp('center'),
    setTitle: (title) => windowOp('setTitle', {title}),
    setAlwaysOnTop: (alwaysOnTop) => windowOp('setAlwaysOnTop', {alwaysOnTop}),
    setDecorations: (decorations) => windowOp('setDecorations', {decorations}),
    setResizable: (resizable) => windowOp('setResizable', {resizable}),
    setMinSize: (size) => windowOp('setMinSize', {size}),
    setMaxSize: (size) => windowOp('setMaxSize', {size}),
    setFullscreen: (fullscreen) => windowOp('setFullscreen', {fullscreen}),
    setSkipTaskbar: (skip) => windowOp('setSkipTaskbar', {skip}),
    listen: (name, callback) => listen(name, callback),
    once: (name, callback) => once(name, callback),
    emit: (name, payload) => emit(name, payload),
    emitTo: (target, name, payload) => emitTo(target, name, payload),
  });

  // Read-aloud: the web view's own voices where it has one for the language, else the
  // desktop's speech engine behind the same speechSynthesis calls.
  const synth = window.speechSynthesis;
  if (synth && typeof synth.speak === 'function') {
    const webSpeak = synth.speak.bind(synth);
    const webCancel = synth.cancel.bind(synth);
    const NO_AUDIO_OUTPUT = '没有可用的音频设备';
    const baseOf = (tag) => String(tag || '').toLowerCase().split(/[-_]/)[0];
    const hasWebVoice = (lang) => {
      const wanted = baseOf(lang || document.documentElement.lang || 'en');
      return synth.getVoices().some((voice) => baseOf(voice.lang) === wanted);
    };
    // An error event carries what the web's own speech errors carry: a code (here "canceled"
    // or "synthesis-failed") and, beyond them, the desktop engine's reason in its words.
    const fire = (utterance, type, reason) => {
      try {
        const event = new Event(type);
        if (type === 'error') {
          const canceled = reason === 'cancelled';
          Object.defineProperty(event, 'error', {value: canceled ? 'canceled' : 'synthesis-failed'});
          Object.defineProperty(event, 'message', {value: canceled ? '' : String(reason || '')});
        }
        utterance.dispatchEvent(event);
      } catch (e) {
        // An utterance of another kind: nothing to tell.
      }
    };
    // The web view's voices end as if they had spoken when there is nowhere to play sound,
    // so the desktop is asked first. A cancel meanwhile means this utterance is not wanted.
    let asked = 0;
    const speakWithWebVoice = (utterance) => {
      const ask = ++asked;
      post({kind: 'speech', op: 'output', args: {}}).then((output) => output !== false, () => true)
          .then((playable) => {
            if (ask !== asked) return;
            if (playable) webSpeak(utterance);
            else fire(utterance, 'error', NO_AUDIO_OUTPUT);
          });
    };
    synth.speak = (utterance) => {
      if (hasWebVoice(utterance.lang)) return speakWithWebVoice(utterance);
      fire(utterance, 'start');
      post({kind: 'speech', op: 'speak',
        args: {text: String(utterance.text || ''), lang: String(utterance.lang || document.documentElement.lang || ''),
          rate: Number(utterance.rate) || 1}})
          .then(() => fire(utterance, 'end'), (reason) => fire(utterance, 'error', reason));
      return undefined;
    };
    synth.cancel = () => {
      ++asked;
      webCancel();
      post({kind: 'speech', op: 'cancel', args: {}}).catch(() => {});
    };
  }

  const api = Object.freeze({
    core: Object.freeze({invoke}),
    event: Object.freeze({listen, once, emit, emitTo}),
    window: Object.freeze({getCurrentWindow: () => ownWindow, getCurrent: () => ownWindow}),
    webview: Object.freeze({
      webviews: () => windowOp('webviews'),
      toggleDevtools: () => windowOp('toggleDevtools'),
      create: (options) => windowOp('createWebview', {options}),
    }),
    dpi: Object.freeze({LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition}),
    // The per-user keys (base64, 32 bytes each) the pages' store protects secrets with: `key`
    // seals (null: secrets are not kept), `keys` are all that open this run, `key` first;
    // `unavailable` says why there is no `key` (empty when there is one).
    secrets: Object.freeze({key: pageKeys.key, keys: Object.freeze(pageKeys.keys.slice()),
      unavailable: String(pageKeys.unavailable || '')}),
    // What the start found of the web storage: copies of files that did not read, moved
    // aside (`setAside`); the keys of their records brought back (`restored`) and those named
    // there that did not read (`notRestored`), and whether parts of them did not read at all
    // (`someUnread`); why it takes no write this run (`unwritable`, empty when it does).
    storage: Object.freeze({setAside: Object.freeze(storageStart.setAside.slice()),
      restored: Object.freeze(storageStart.restored.slice()),
      notRestored: Object.freeze(storageStart.notRestored.slice()),
      someUnread: storageStart.someUnread === true,
      unwritable: String(storageStart.unwritable || '')}),
  });
  Object.defineProperty(window, '__QUORLIN__', {value: api, enumerable: true});
})(__QL_WINDOW_LABEL__, __QL_PAGE_KEYS__, __QL_STORAGE_START__);
