// A stand-in for the shell's page API, installed before any page script: it records every
// command and window operation, answers commands as the test says, and lets the test send
// native events. The test drives it through `window.__stub`.
//
// config: {label, storage: {key: value}, replies: {cmd: {value} | {error} | 'hold'},
//          speech: 'record' | 'missing'}; in 'record', __stub.speechEvent ends the last utterance
export function installShellStub(config) {
  const calls = [];
  const held = [];
  const listeners = new Map();
  const violations = [];
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const replies = Object.assign({net_translate: 'hold'}, config.replies || {});

  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + (e.sample || ''));
  });
  for (const [key, value] of Object.entries(config.storage || {})) {
    localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  }

  function answer(cmd, resolve, reject) {
    const reply = replies[cmd] || {value: null};
    if (reply === 'hold') return false;
    if ('error' in reply) reject(reply.error);
    else resolve(clone(reply.value));
    return true;
  }

  function invoke(cmd, args) {
    // The wire form: member order is what native code reads.
    calls.push({kind: 'invoke', cmd, args: clone(args), json: args === undefined ? undefined : JSON.stringify(args)});
    return new Promise((resolve, reject) => {
      if (!answer(cmd, resolve, reject)) held.push({cmd, args: clone(args), resolve, reject});
    });
  }

  let maximized = false;
  const windowOp = (op, result) => (arg) => {
    calls.push({kind: 'window', op, arg: clone(arg)});
    if (op === 'toggleMaximize') maximized = !maximized;
    return Promise.resolve(typeof result === 'function' ? result() : result);
  };
  const ownWindow = Object.freeze({
    label: config.label,
    minimize: windowOp('minimize'),
    toggleMaximize: windowOp('toggleMaximize'),
    isMaximized: windowOp('isMaximized', () => maximized),
    hide: windowOp('hide'),
    close: windowOp('close'),
    show: windowOp('show'),
    setFocus: windowOp('setFocus'),
    startDragging: windowOp('startDragging'),
    outerPosition: windowOp('outerPosition', () => ({x: 0, y: 0})),
    setPosition: windowOp('setPosition'),
    setSize: windowOp('setSize'),
  });
  const dpi = Object.freeze({
    PhysicalPosition: class { constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; } },
    LogicalSize: class { constructor(w, h) { this.type = 'Logical'; this.width = w; this.height = h; } },
  });

  async function listen(name, callback) {
    calls.push({kind: 'listen', name});
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(callback);
    return () => {};
  }

  Object.defineProperty(window, '__QUORLIN__', {enumerable: true, value: Object.freeze({
    core: Object.freeze({invoke}),
    event: Object.freeze({
      listen,
      emit: async (name, payload) => { calls.push({kind: 'emit', name, payload: clone(payload)}); return null; },
      emitTo: async () => null,
    }),
    window: Object.freeze({getCurrentWindow: () => ownWindow}),
    dpi,
    secrets: Object.freeze({key: btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(32))))}),
  })});

  const utterances = [];
  let spoken = null;  // the last utterance given to speak, for speechEvent
  if (config.speech === 'missing') {
    Object.defineProperty(window, 'speechSynthesis', {value: undefined});
  } else {
    Object.defineProperty(window, 'speechSynthesis', {value: {
      cancel: () => utterances.push('cancel'),
      speak: (u) => {
        utterances.push({text: u.text, lang: u.lang});
        spoken = u;
      },
    }});
  }

  window.__stub = {
    calls,
    violations,
    utterances,
    invoked: (cmd) => calls.filter((c) => c.kind === 'invoke' && c.cmd === cmd),
    windowOps: () => calls.filter((c) => c.kind === 'window').map((c) => c.op),
    emitted: () => calls.filter((c) => c.kind === 'emit').map((c) => ({name: c.name, payload: c.payload})),
    windowCalls: (op) => calls.filter((c) => c.kind === 'window' && c.op === op).map((c) => c.arg),
    held: (cmd) => held.filter((h) => h.cmd === cmd && !h.done).length,
    // Answers the n-th held call of cmd (0 = the oldest ever held).
    settle(cmd, n, outcome) {
      const call = held.filter((h) => h.cmd === cmd)[n];
      call.done = true;
      if ('error' in outcome) call.reject(outcome.error);
      else call.resolve(clone(outcome.value));
    },
    setReply: (cmd, reply) => { replies[cmd] = reply; },
    // Ends the last utterance as a speech engine would: 'end', or 'error' with the error
    // event's members (error, message).
    speechEvent(type, members = {}) {
      const event = new Event(type);
      for (const [name, value] of Object.entries(members)) Object.defineProperty(event, name, {value});
      spoken.dispatchEvent(event);
    },
    emit(name, payload) {
      for (const cb of listeners.get(name) || []) cb({event: name, id: 1, payload: clone(payload), target: 'main'});
    },
  };
}
