// One instance and a working start whatever the environment holds: the runtime folder unset,
// missing, read-only, relative or too long for the sandbox's socket; two first starts making
// the page key at once; a winner that is stopped before its window shows; a session bus address
// that leads nowhere; and a stray Flatpak marker, which makes GDK leave out _NET_WM_PID.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, chmodSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo} from './lib/session.mjs';

const TITLE = '岚栖 Quorlin';
const HAND_OVER = 'try_bring_existing_instance: 发现已运行窗口，拉至前台并退出本次启动';
const FLATPAK_MARKER = '/.flatpak-info';
const isRoot = process.getuid?.() === 0;

const ended = (app) => app.child.exitCode !== null || app.child.signalCode !== null;

async function shownMainWindows(session) {
  const shown = [];
  for (const id of await findWindows(session, TITLE)) {
    try {
      if ((await windowInfo(session, id)).mapState === 'IsViewable') shown.push(id);
    } catch (e) { /* gone meanwhile */ }
  }
  return shown;
}

// A start that runs: its main window shows (the web process may still be coming up).
async function startRunning(session, name, env = {}) {
  const app = AppProcess.start(session, {name, env});
  await waitFor(`${name}: the main window shown`, async () => {
    if (ended(app)) throw new Error(`${name} ended (${app.child.exitCode ?? app.child.signalCode}): ${app.stderr}`);
    return (await shownMainWindows(session)).length > 0;
  }, 60000);
  return app;
}

// A start that finds the running one: it asks it forward and ends with 0, making no window.
async function startHandingOver(session, name, env = {}) {
  const app = AppProcess.start(session, {name, env, control: false});
  // Past the hand-over's own 20 s: a start that runs beside the first never ends by itself.
  const {code, signal} = await waitFor(`${name} to hand over and end`,
      () => ended(app) && {code: app.child.exitCode, signal: app.child.signalCode}, 40000);
  assert.equal(code, 0, `${name} (${signal}): ${app.stderr}`);
  assert.ok(app.stderr.includes(HAND_OVER), `${name}: ${app.stderr}`);
  return app;
}

// Each value of XDG_RUNTIME_DIR, for a start that runs and for one that finds a running start
// whose runtime folder is the usual one: one instance, and a main window, each time.
const runtimeCases = {
  unset: () => undefined,
  missing: (session) => join(session.dir, 'no-such-runtime'),
  'read-only': (session) => {
    const folder = join(session.dir, 'read-only-runtime');
    mkdirSync(folder);
    chmodSync(folder, 0o500);  // root may write to it all the same; others may not
    return folder;
  },
  relative: () => 'relative/runtime',
  'very long': (session) => {
    const folder = join(session.dir, 'r'.repeat(190 - session.dir.length - 1));
    mkdirSync(folder, {mode: 0o700});
    return folder;
  },
};
for (const [name, runtimeOf] of Object.entries(runtimeCases)) {
  test(`XDG_RUNTIME_DIR ${name}: one instance beside a start with the usual runtime folder, and a window shows`, async (t) => {
    const session = await Session.start();
    t.after(() => session.stop());
    const odd = {XDG_RUNTIME_DIR: runtimeOf(session)};
    assert.ok(odd.XDG_RUNTIME_DIR === undefined || odd.XDG_RUNTIME_DIR !== session.env.XDG_RUNTIME_DIR);

    const first = await startRunning(session, 'odd-first', odd);
    await first.ready('main', 60000);
    await session.screenshot(`instance-environment-${name.replace(' ', '-')}`);
    await startHandingOver(session, 'usual-second');
    assert.equal((await findWindows(session, TITLE)).length, 1);

    await first.stop();
    const usual = await startRunning(session, 'usual-first');
    await startHandingOver(session, 'odd-second', odd);
    assert.equal((await findWindows(session, TITLE)).length, 1);
    assert.equal(usual.child.exitCode, null, 'the usual start still runs');
    assert.doesNotMatch(first.stderr + usual.stderr, /Failed to fully launch dbus-proxy|bwrap:/);
  });
}

// Types a DeepL key into the settings view and saves it.
async function saveDeepLKey(app, value) {
  await app.eval('main', `(() => {
    document.getElementById('btn-settings').click();
    document.getElementById('set-deepl-key').value = ${JSON.stringify(value)};
    document.getElementById('btn-save-settings').click();
    return true;
  })()`);
  await waitFor(`${value} saved`, async () => (await app.eval('main', "store.read('ql_settings', {}).deeplKey")) === value);
}

// Two first starts at the same instant in one home, each with a data folder of its own (so both
// run) and no Secret Service: both make the page key file, and the later one uses the key the
// earlier wrote. Then each
// one's sealed secret opens in a later run.
test('two first starts making the page key at once end with the same key', async (t) => {
  for (let round = 1; round <= 3; round++) {
    // A Secret Service that never comes up: the bus answers both starts' questions together,
    // when its activation fails, and both go on to make the key file in the same moment.
    const session = await Session.start({busServices: {'org.freedesktop.secrets': '/bin/sleep 2'}});
    try {
      // A runtime folder of its own too: the instance lock of older builds lived there.
      const dataOf = (who) => {
        const runtime = join(session.dir, `runtime-${who}`);
        mkdirSync(runtime, {recursive: true, mode: 0o700});
        return {XDG_DATA_HOME: join(session.dir, `data-${who}`), XDG_RUNTIME_DIR: runtime};
      };
      const starts = ['a', 'b'].map((who) => AppProcess.start(session, {name: `${who}${round}`, env: dataOf(who)}));
      for (const app of starts) await app.ready('main', 60000);
      assert.doesNotMatch(session.debugLog(), /secrets: create .*File exists/, `round ${round}`);
      assert.ok(existsSync(join(session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop', 'secret.key')));
      for (const [i, app] of starts.entries()) await saveDeepLKey(app, `deepl-${round}-${i}`);
      for (const app of starts) await app.stop();

      for (const [i, who] of ['a', 'b'].entries()) {
        const again = AppProcess.start(session, {name: `${who}${round}-again`, env: dataOf(who)});
        await again.ready('main', 60000);
        assert.equal(await again.eval('main', "store.read('ql_settings', {}).deeplKey"), `deepl-${round}-${i}`,
            `round ${round}: the key start ${who} sealed with opens`);
        assert.deepEqual(await again.eval('main', "store.locked('ql_settings')"), []);
        await again.stop();
      }
    } finally {
      await session.stop();
    }
  }
});

// The winner is stopped (SIGSTOP) after it took the instance lock and before its window came
// up: a later start says which process holds the lock, in a dialog, and ends with a code that
// says it did not hand over. Continued, the winner runs on and later starts hand over to it.
test('a later start names a stopped winner in a dialog and ends non-zero', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const first = AppProcess.start(session, {name: 'first'});
  const holds = `[${first.pid}] single instance: this start holds`;
  await waitFor('the first start to take the lock', () => session.debugLog().includes(holds), 20000, 5);
  process.kill(first.pid, 'SIGSTOP');
  t.after(() => { if (!ended(first)) process.kill(first.pid, 'SIGCONT'); });
  assert.deepEqual(await findWindows(session, TITLE), [], 'stopped before its main window existed');

  const second = AppProcess.start(session, {name: 'second', control: false});
  // Only the second start runs code now (its _NET_WM_PID may be left out: see the marker test).
  const dialog = await waitFor('the dialog of the second start', async () => {
    for (const id of await findWindows(session, `${TITLE} 未响应`)) {
      if ((await windowInfo(session, id)).mapState === 'IsViewable') return id;
    }
    return false;
  }, 15000);
  assert.ok(second.stderr.includes(`进程 ${first.pid}（${appBinary}`), second.stderr);
  assert.match(second.stderr, /已被暂停/);
  assert.equal(second.child.exitCode, null, 'the dialog waits for the user');
  await session.screenshot('instance-environment-stopped-winner');

  await session.x('xdotool', ['windowactivate', '--sync', String(dialog)]);
  await session.x('xdotool', ['key', 'Escape']);
  const {code} = await waitFor('the second start to end', () => ended(second) && {code: second.child.exitCode}, 15000);
  assert.notEqual(code, 0, 'it did not hand over');
  assert.equal((await findWindows(session, TITLE)).length, 0, 'the second start ran no instance');

  process.kill(first.pid, 'SIGCONT');
  await waitFor('the continued winner to show its window', async () => (await shownMainWindows(session)).length > 0, 60000);
  await startHandingOver(session, 'third');
});

const rootEntries = () => new Set(readdirSync('/'));

// A session bus address naming a socket that does not exist: the program runs, later starts
// hand over to it, and nothing is made outside its own folders (WebKit's sandbox used to leave
// an empty Flatpak marker at the root of the file system).
test('a start with a bus address that leads nowhere runs and creates nothing outside its folders', {skip: !isRoot && 'needs root (the marker only appears for root)'}, async (t) => {
  const markerBefore = existsSync(FLATPAK_MARKER);
  const before = rootEntries();
  const session = await Session.start();
  t.after(() => session.stop());
  const dead = {DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent'};
  let created = [];
  try {
    const first = await startRunning(session, 'dead-bus', dead);
    await first.ready('main', 60000);
    await startHandingOver(session, 'dead-bus-second', dead);
  } finally {
    created = [...rootEntries()].filter((name) => !before.has(name));
    // Left by this run: taken away again, so no other program on the machine meets it.
    if (!markerBefore && existsSync(FLATPAK_MARKER)) rmSync(FLATPAK_MARKER);
  }
  assert.deepEqual(created, [], 'new entries at the root of the file system');
  if (markerBefore) t.diagnostic(`${FLATPAK_MARKER} was there before the run; its creation was not checked`);
});

// With a Flatpak marker at the root (left by some other program) GDK writes no _NET_WM_PID on
// the windows of any program; the hand-over finds the running instance by its own mark.
test('the hand-over works with a Flatpak marker at the root of the file system', {skip: !isRoot && 'needs root to place the marker'}, async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const placed = !existsSync(FLATPAK_MARKER);
  if (placed) writeFileSync(FLATPAK_MARKER, '');
  try {
    await startRunning(session, 'first');
    const [id] = await findWindows(session, TITLE);
    const pids = await session.x('xprop', ['-id', String(id), '_NET_WM_PID']);
    t.diagnostic(`the main window's _NET_WM_PID with the marker: ${pids.trim()}`);
    await startHandingOver(session, 'second');
  } finally {
    if (placed) rmSync(FLATPAK_MARKER, {force: true});
  }
  assert.equal((await findWindows(session, TITLE)).length, 1);
});
