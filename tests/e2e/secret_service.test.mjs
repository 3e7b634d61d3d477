// The desktop's Secret Service as the program meets it: GNOME Keyring on the test's own
// session bus. A keyring that is missing, locked or silent never holds the start up, and a key
// saved in any run opens in every later run that reaches the key it was sealed under.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync, statSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo} from './lib/session.mjs';
import {storedAnywhere} from './lib/files.mjs';

const KEYRING = '/usr/bin/gnome-keyring-daemon';
const PROMPTER = '/usr/libexec/gcr-prompter';
const skip = !(existsSync(KEYRING) && existsSync(PROMPTER)) && 'gnome-keyring is not installed';
const MAIN = '岚栖 Quorlin';
const LOCKED_TEXT = '🔒 已保存，本次无法读取（密钥环未解锁）；输入新值将替换它';

async function busNames(session) {
  const out = await session.x('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames']);
  return [...out.matchAll(/string "([^"]+)"/g)].map((m) => m[1]);
}

const keyFile = (session) => join(session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop', 'secret.key');

// The daemon started by the test, as a desktop's log-in starts it: with a password its login
// keyring (made with that password on the first start, kept in the session's home) is
// unlocked; without one it stays locked.
async function startKeyring(session, password = null) {
  const args = ['--foreground', '--components=secrets', ...(password === null ? [] : ['--unlock'])];
  const daemon = spawn(KEYRING, args, {env: session.env, stdio: ['pipe', 'ignore', 'ignore']});
  daemon.stdin.end(password ?? '');
  daemon.exited = new Promise((r) => daemon.once('exit', r));
  session.children.push(daemon);
  await waitFor('the keyring on the bus', async () => (await busNames(session)).includes('org.freedesktop.secrets'));
  return daemon;
}

const PROMPTERS = {'org.gnome.keyring.SystemPrompter': PROMPTER, 'org.gnome.keyring.PrivatePrompter': PROMPTER};

const prompts = async (session) => {
  try {
    return (await session.x('xdotool', ['search', '--onlyvisible', '--class', 'gcr-prompter'])).split('\n').filter(Boolean);
  } catch (e) {
    return [];  // xdotool fails when it finds none
  }
};

async function stopKeyring(session, daemon) {
  daemon.kill('SIGTERM');
  await daemon.exited;
  await waitFor('the keyring gone from the bus', async () => !(await busNames(session)).includes('org.freedesktop.secrets'));
}

async function startApp(session, name) {
  const app = AppProcess.start(session, {name});
  try {
    await app.ready();
  } catch (e) {
    throw new Error(`${e.message} (exit ${app.child.exitCode}, signal ${app.child.signalCode}); stderr: ${app.stderr}`);
  }
  return app;
}

// The settings view as the user sees it: each key field's value and placeholder.
async function keyFields(app) {
  return app.eval('main', `(() => {
    document.getElementById('btn-settings').click();
    const field = (id) => ({value: document.getElementById(id).value, placeholder: document.getElementById(id).placeholder});
    return {deepl: field('set-deepl-key'), openai: field('set-openai-key')};
  })()`);
}

// Types into the settings view and presses Save.
async function saveKeys(app, typed) {
  await app.eval('main', `(() => {
    document.getElementById('btn-settings').click();
    for (const [id, value] of Object.entries(${JSON.stringify(typed)})) document.getElementById(id).value = value;
    document.getElementById('btn-save-settings').click();
    return true;
  })()`);
}

const storedRecord = (app) => app.eval('main', "JSON.parse(localStorage.getItem('ql_settings'))");

// GNOME Keyring as the desktop's D-Bus starts it on demand, with its prompter. The program
// never makes it prompt: without a login keyring it does not ask for one to be made, a locked
// one it does not ask to unlock; and a keyring that does not answer at all (stopped) holds
// the start up only for the bound. Each time the start goes on with the key file.
const startCases = [
  {name: 'no login keyring yet', login: false},
  {name: 'a locked login keyring', login: true},
  {name: 'a keyring that does not answer', stopped: true},
];
for (const c of startCases) {
  test(`the start goes on with ${c.name}`, {skip}, async (t) => {
    const session = await Session.start({busServices: {
      'org.freedesktop.secrets': `${KEYRING} --start --foreground --components=secrets`, ...PROMPTERS}});
    t.after(() => session.stop());
    if (c.login) await stopKeyring(session, await startKeyring(session, 'login password'));
    const silent = c.stopped ? await startKeyring(session, 'login password') : null;
    if (silent) process.kill(silent.pid, 'SIGSTOP');
    let app;
    try {
      app = await startApp(session, 'first');
    } finally {
      if (silent) process.kill(silent.pid, 'SIGCONT');  // or the session's end would wait on it
    }
    await waitFor('the main window shown', async () => {
      const ids = await findWindows(session, MAIN);
      return ids.length > 0 && (await windowInfo(session, ids[0])).mapState === 'IsViewable';
    });
    const names = await busNames(session);
    assert.ok(names.includes('org.freedesktop.secrets'), 'the keyring was asked');
    assert.ok(names.includes(`org.kde.StatusNotifierItem-${app.pid}-1`), 'the tray icon is up');
    assert.ok(!names.some((n) => n.startsWith('org.gnome.keyring.') && n.endsWith('Prompter')), 'no prompt was asked for');
    assert.deepEqual(await prompts(session), []);
    const timedOut = /the Secret Service did not answer in time/.test(session.debugLog());
    assert.equal(timedOut, !!c.stopped);
    await session.screenshot(`secret-service-start-${c.name.replaceAll(' ', '-')}`);

    // Without the keyring the key file serves, private as ever, and the pages answer.
    assert.equal(statSync(keyFile(session)).mode & 0o777, 0o600);
    await saveKeys(app, {'set-deepl-key': 'deepl-typed'});
    await waitFor('the key saved', async () => (await app.eval('main', "store.read('ql_settings', {}).deeplKey")) === 'deepl-typed');
    assert.deepEqual(await app.eval('main', "store.locked('ql_settings')"), []);
  });
}

// Run 1 with the keyring, run 2 without it (none running, or its login keyring locked), run 3
// with it again, all in one home.
for (const second of ['no keyring runs', 'the keyring stays locked']) {
  test(`a key saved in any run opens in every later run that reaches its key (run 2: ${second})`, {skip}, async (t) => {
    const session = await Session.start({busServices: PROMPTERS});
    t.after(() => session.stop());
    const dataDir = join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');
    const onDisk = (marker) => waitFor(`${marker} on disk`, () => storedAnywhere(dataDir, marker), 30000, 250);

    // Run 1, with the keyring: both keys saved; the page key lives in the keyring.
    let keyring = await startKeyring(session, 'login password');
    let app = await startApp(session, 'run1');
    await saveKeys(app, {'set-deepl-key': 'deepl-run-1', 'set-openai-key': 'openai-run-1', 'set-openai-model': 'marker-run-1'});
    await onDisk('marker-run-1');
    const run1 = await storedRecord(app);
    await app.stop();
    await stopKeyring(session, keyring);
    assert.equal(existsSync(keyFile(session)), false, 'the key went to the keyring');

    // Run 2: both show as locked; the DeepL key typed again replaces its value, the OpenAI key
    // left alone keeps the value run 1 sealed.
    keyring = second === 'no keyring runs' ? null : await startKeyring(session);
    app = await startApp(session, 'run2');
    const locked = await keyFields(app);
    assert.deepEqual(locked, {deepl: {value: '', placeholder: LOCKED_TEXT}, openai: {value: '', placeholder: LOCKED_TEXT}});
    await session.screenshot(`secret-service-locked-keys-${second.replaceAll(' ', '-')}`);
    await saveKeys(app, {'set-deepl-key': 'deepl-run-2', 'set-openai-model': 'marker-run-2'});
    await onDisk('marker-run-2');
    const run2 = await storedRecord(app);
    assert.notEqual(run2.deeplKey, run1.deeplKey);
    assert.equal(run2.openaiKey, run1.openaiKey, 'a locked value is kept by a Save that brings no new one');
    assert.deepEqual(await app.eval('main', "store.locked('ql_settings')"), ['openaiKey']);
    await app.stop();
    if (keyring) await stopKeyring(session, keyring);
    assert.equal(statSync(keyFile(session)).mode & 0o777, 0o600);

    // Run 3, with the keyring unlocked again: what each run saved opens.
    keyring = await startKeyring(session, 'login password');
    app = await startApp(session, 'run3');
    const fields = await keyFields(app);
    assert.equal(fields.deepl.value, 'deepl-run-2');
    assert.equal(fields.openai.value, 'openai-run-1');
    assert.deepEqual(await app.eval('main', "store.locked('ql_settings')"), []);
  });
}
