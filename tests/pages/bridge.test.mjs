import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const bridge = require('../../ui/bridge.js');

// A shell page API that records what the bridge asks of it.
function fakeShell({label = 'main', reject = new Set()} = {}) {
  const calls = [];
  const subscriptions = [];
  return {
    calls,
    subscriptions,
    core: {
      invoke: (cmd, args) => {
        calls.push({cmd, args});
        return reject.has(cmd) ? Promise.reject('refused') : Promise.resolve(null);
      },
    },
    event: {
      listen: (name, callback) => {
        subscriptions.push({name, callback});
        return Promise.resolve(() => {});
      },
    },
    window: {getCurrentWindow: () => ({label})},
  };
}

test('main bridge shapes the arguments of each command', async () => {
  const cases = [
    [(q) => q.netTranslate('hi', {engine: 'google'}), 'net_translate', {text: 'hi', settings: {engine: 'google'}}],
    [(q) => q.checkAppUpdate(''), 'check_app_update', {base: null}],
    [(q) => q.checkAppUpdate(), 'check_app_update', {base: null}],
    [(q) => q.checkAppUpdate('https://u.example'), 'check_app_update', {base: 'https://u.example'}],
    [(q) => q.cloudFetch('/api/x'), 'cloud_fetch', {url: '/api/x', method: 'GET', token: null, body: null}],
    [(q) => q.cloudFetch('/api/x', {method: 'POST', token: 't', body: {a: 1}}), 'cloud_fetch',
      {url: '/api/x', method: 'POST', token: 't', body: {a: 1}}],
    [(q) => q.copy('text'), 'copy_text', {text: 'text'}],
    [(q) => q.readClipboard(), 'read_clipboard', undefined],
    [(q) => q.setClipboardWatch(true), 'set_clipboard_watch', {on: true}],
    [(q) => q.setClipMode('always'), 'set_clip_mode', {mode: 'always'}],
    [(q) => q.hideQuick(), 'hide_quick', undefined],
    [(q) => q.toggleQuick(), 'toggle_quick_cmd', undefined],
    [(q) => q.openFloat(), 'open_float', undefined],
    [(q) => q.setFloatMode('panel'), 'set_float_mode', {mode: 'panel', size: null}],
    [(q) => q.setFloatMode('ball', 120), 'set_float_mode', {mode: 'ball', size: 120}],
    [(q) => q.closeFloat(), 'close_float', undefined],
    [(q) => q.captureText(), 'capture_text', undefined],
    [(q) => q.shotStart(), 'shot_start', undefined],
    [(q) => q.shotRegion({x: 1}), 'shot_region', {rect: {x: 1}}],
    [(q) => q.shotCancel(), 'shot_cancel', undefined],
    [(q) => q.ocrImage({data: 'abc'}), 'ocr_image', {payload: {data: 'abc'}}],
    [(q) => q.setAutostart(true), 'set_autostart', {enabled: true}],
    [(q) => q.getAutostart(), 'get_autostart', undefined],
    [(q) => q.openUrl('https://a.example'), 'open_url', {url: 'https://a.example'}],
  ];
  for (const [call, cmd, args] of cases) {
    const shell = fakeShell();
    await call(bridge.createMainBridge(shell, {open: () => null}));
    assert.deepEqual(shell.calls, [{cmd, args}], cmd);
  }
});

test('flags and listeners', async () => {
  const main = bridge.createMainBridge(fakeShell({label: 'main'}), {});
  assert.equal(main.desktop, true);
  assert.equal(main.isQuick, false);
  assert.equal(bridge.createMainBridge(fakeShell({label: 'quick'}), {}).isQuick, true);

  const shell = fakeShell();
  const q = bridge.createMainBridge(shell, {});
  const got = [];
  q.onTranslateText((payload) => got.push(payload));
  q.onClipboardChanged(() => {});
  q.onShotPending(() => {});
  q.onShotError(() => {});
  assert.deepEqual(shell.subscriptions.map((s) => s.name),
      ['translate-text', 'clipboard-changed', 'shot-pending', 'shot-error']);
  shell.subscriptions[0].callback({event: 'translate-text', payload: {text: 'x'}, id: 1});
  assert.deepEqual(got, [{text: 'x'}], 'the callback gets the payload alone');
});

test('openUrl falls back to a new browsing context when the shell refuses', async () => {
  const opened = [];
  const shell = fakeShell({reject: new Set(['open_url'])});
  const q = bridge.createMainBridge(shell, {open: (...args) => { opened.push(args); return null; }});
  const result = await q.openUrl('ftp://files.example/x');
  assert.equal(result, null);
  assert.deepEqual(opened, [['ftp://files.example/x', '_blank', 'noopener']]);
});

test('float and overlay variants', async () => {
  const shell = fakeShell({label: 'float'});
  const f = bridge.createFloatBridge(shell);
  for (const absent of ['checkAppUpdate', 'setClipMode', 'setAutostart', 'getAutostart', 'openUrl']) {
    assert.equal(f[absent], undefined, absent);
  }
  await f.setClipboardWatch(true);
  await f.openQuick();
  await f.getFloatDockInfo();
  await f.showFloatMenu();
  assert.deepEqual(shell.calls, [
    {cmd: 'set_float_clip_watch', args: {on: true}},
    {cmd: 'toggle_quick_cmd', args: undefined},
    {cmd: 'get_float_dock_info', args: undefined},
    {cmd: 'show_float_menu', args: undefined},
  ]);
  for (const member of ['onSkinChanged', 'onFloatTranslateText', 'onFloatShotPending', 'onFloatShotError',
    'onFloatClipboardChanged']) {
    f[member](() => {});
  }
  assert.deepEqual(shell.subscriptions.map((s) => s.name),
      ['skin-changed', 'float-translate-text', 'float-shot-pending', 'float-shot-error', 'float-clipboard-changed']);

  const overlay = bridge.createOverlayBridge(fakeShell({label: 'overlay'}));
  assert.deepEqual(Object.keys(overlay).sort(), ['shotBackdrop', 'shotCancel', 'shotRegion']);
});

test('a plain browser gets no bridge; the overlay says why', () => {
  const win = {};
  bridge.install(win, 'main');
  assert.equal(win.quorlin, undefined);
  const errors = [];
  const original = console.error;
  console.error = (...args) => errors.push(args);
  try {
    bridge.install(win, 'overlay');
  } finally {
    console.error = original;
  }
  assert.equal(win.quorlin, undefined);
  assert.equal(errors[0][0], 'bridge init failed');
});

test('self-heal reloads at most twice in a row, and a ready page resets the count', (t) => {
  t.mock.timers.enable({apis: ['setTimeout']});
  const storage = new Map();
  const sessionStorage = {getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, v)};
  let reloads = 0;
  let ready = false;
  const load = () => bridge.scheduleSelfHeal({
    setTimeout, sessionStorage, isReady: () => ready, reload: () => { reloads++; },
  });

  load();
  t.mock.timers.tick(2499);
  assert.equal(reloads, 0, 'nothing before 2500 ms');
  t.mock.timers.tick(1);
  assert.equal(reloads, 1);
  assert.equal(storage.get('ql_boot_retry'), '1');
  load();
  t.mock.timers.tick(2500);
  assert.equal(reloads, 2);
  load();
  t.mock.timers.tick(2500);
  assert.equal(reloads, 2, 'the third load is left as it is');
  assert.equal(storage.get('ql_boot_retry'), '0');

  storage.set('ql_boot_retry', '1');
  ready = true;
  load();
  t.mock.timers.tick(2500);
  assert.equal(reloads, 2);
  assert.equal(storage.get('ql_boot_retry'), '0', 'a page that became ready resets the counter');

  // Storage that throws is ignored.
  bridge.scheduleSelfHeal({setTimeout, sessionStorage: {getItem: () => { throw new Error('x'); }},
    isReady: () => false, reload: () => { reloads++; }});
  t.mock.timers.tick(2500);
  assert.equal(reloads, 2);
});

test('in-place variant: its commands, and each event heard in general and on its own window', async () => {
  const shell = fakeShell({label: 'inplace'});
  const own = [];
  shell.window.getCurrentWindow = () => ({label: 'inplace', listen: (name, cb) => own.push({name, cb})});
  const q = bridge.createInplaceBridge(shell);
  await q.getInplaceState();
  await q.hideInplace();
  await q.copyImage('data:image/png;base64,AA==');
  await q.copy('t');
  await q.openInMain(null, 'data:x');
  await q.netTranslate('a', {engine: 'google'});
  assert.deepEqual(shell.calls, [
    {cmd: 'get_inplace_state', args: undefined},
    {cmd: 'hide_inplace', args: undefined},
    {cmd: 'copy_image', args: {bytesB64: 'data:image/png;base64,AA=='}},
    {cmd: 'copy_text', args: {text: 't'}},
    {cmd: 'open_in_main', args: {text: null, image: 'data:x'}},
    {cmd: 'net_translate', args: {text: 'a', settings: {engine: 'google'}}},
  ]);
  const heard = [];
  await q.onTranslateDetail((payload) => heard.push(payload));
  shell.subscriptions[0].callback({payload: 1});
  own[0].cb({payload: 2});
  assert.deepEqual(heard, [1, 2]);
  assert.deepEqual([shell.subscriptions[0].name, own[0].name], ['inplace-translate-detail', 'inplace-translate-detail']);
  for (const member of ['onShotPending', 'onTranslateText', 'onShotError']) await q[member](() => {});
  assert.deepEqual(shell.subscriptions.map((s) => s.name), ['inplace-translate-detail', 'inplace-shot-pending',
    'inplace-translate-text', 'inplace-shot-error']);
});
