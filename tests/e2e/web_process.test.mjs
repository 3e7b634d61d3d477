// A web process that ends (killed as the kernel's OOM killer would) leaves every page it held
// blank; the program loads each of them again by itself. Ends in a row between which a page
// never worked are bounded, three loads at most; a window left blank so gets its page again
// when the user opens it.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor} from './lib/session.mjs';
import {processTree, webProcesses} from './lib/processes.mjs';
import {STARTUP_WINDOWS, killWebProcessesAndWait} from './lib/page_restart.mjs';

const lines = (log, text) => log.split('\n').filter((line) => line.includes(text)).length;
const toolDir = process.env.QL_E2E_TOOLS || join(dirname(dirname(appBinary)), 'tests', 'e2e', 'tools');

async function startApp(session, env = {}) {
  const app = AppProcess.start(session, {env});
  for (const label of STARTUP_WINDOWS) await app.ready(label, 60000);
  await waitFor('the main page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return app;
}

test('every page comes back after each end of its web process, as long as it worked in between', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);

  // Five ends within the minute, each after the pages loaded and answered native calls:
  // every one starts a row of its own.
  for (let round = 1; round <= 5; ++round) {
    const {killed} = await killWebProcessesAndWait(app, STARTUP_WINDOWS);
    // The load's end may reach the program just after the page's answer did.
    await waitFor(`every page to be seen working, round ${round}`, () => STARTUP_WINDOWS.every((label) =>
      lines(session.debugLog(), `shell: the page of ${label} loaded and answers again`) === round));
    const log = session.debugLog();
    for (const label of STARTUP_WINDOWS) {
      assert.equal(lines(log, `shell: loading the page of ${label} again (1 of 3 in a row)`), round,
          `${label}, round ${round}:\n${log}`);
    }
    // New processes, and the pages' own start ran again.
    const now = webProcesses(app.pid);
    assert.ok(now.length > 0 && now.every((pid) => !killed.includes(pid)), `${killed} then ${now}`);
    await waitFor('the main page to start again', () => app.eval('main', 'window.__qlAppReady === true'));
    await waitFor('the float page to start again', () => app.eval('float', 'window.__qlAppReady === true'));
    if (round === 1) await session.screenshot('web-process-restarted');
  }
  const log = session.debugLog();
  assert.equal(lines(log, 'in a row; the page is not loaded again'), 0, log);
  assert.equal(lines(log, 'again (2 of 3'), 0, log);
  assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null]);
  await app.stop();
  assert.equal(app.child.exitCode, 0, app.stderr.slice(-2000));
});

// For `ms` after an end, every process that appears in the program's tree is killed as soon as
// it is seen, as a killer still at work would (the kernel still short of memory): a web
// process WebKit starts then dies in its first milliseconds, before it has told WebKit its id,
// and WebKit ends the whole program for that. Gives how many it killed.
async function killNewcomersFor(app, ms, before) {
  const known = new Set(before);
  let killed = 0;
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    for (const pid of processTree(app.pid)) {
      if (known.has(pid)) continue;
      known.add(pid);
      try {
        process.kill(pid, 'SIGKILL');
        killed++;
      } catch (e) { /* gone meanwhile */ }
    }
    await new Promise((r) => setImmediate(r));
  }
  return killed;
}

test('ends in a row with a killer still at work: the program waits out each one, survives and its pages come back', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = await startApp(session);
  for (let round = 1; round <= 4; ++round) {
    const before = processTree(app.pid);
    let newcomers = 0;
    await killWebProcessesAndWait(app, STARTUP_WINDOWS, {
      afterKill: async () => { newcomers = await killNewcomersFor(app, 300, before); },
    });
    assert.equal(newcomers, 0, `round ${round}: no web process started while the killer was at work`);
    assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null], app.stderr.slice(-2000));
  }
  const log = session.debugLog();
  assert.equal(lines(log, 'shell: loading the page of main again (1 of 3 in a row) in 500 ms'), 4, log);
  await session.screenshot('web-process-killer-waited-out');
  await app.stop();
  assert.equal(app.child.exitCode, 0, app.stderr.slice(-2000));
});

// The StatusNotifier host of tests/e2e/tools, which clicks the program's tray icon.
function trayHost(session) {
  const host = {lines: [], child: spawn(join(toolDir, 'ql-sni-host'), [], {env: session.env, stdio: ['pipe', 'pipe', 'inherit']})};
  let partial = '';
  host.child.stdout.on('data', (chunk) => {
    const parts = (partial + chunk.toString()).split('\n');
    partial = parts.pop();
    host.lines.push(...parts);
  });
  session.children.push(host.child);  // ended with the session
  host.event = (what, match, from = 0) => waitFor(what, () => {
    const found = host.lines.slice(from).find((l) => l.startsWith('{') && match(JSON.parse(l)));
    return found && JSON.parse(found);
  });
  return host;
}

// True once the window's page is a load that answers a native call.
const answers = (app, label) => app.eval(label, `(async () => document.readyState === 'complete' &&
    typeof (await window.__QUORLIN__.core.invoke('get_autostart')) === 'boolean')()`, 5000);

test('a window left blank by ends in a row gets its page again when the user opens it', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  // No load in a row at all: the first end leaves every page blank. (Four ends without an
  // answer between them cannot be made from outside: a page that loaded answers at once,
  // and WebKit says nothing of a process killed before its page loaded in it.)
  const app = await startApp(session, {QL_TEST_PAGE_LOADS_IN_A_ROW: '0'});
  const tray = trayHost(session);
  await tray.event('the tray item to register', (e) => e.event === 'registered');

  const bound = (label) => `shell: web process of ${label} ended 1 times in a row; the page is not loaded again until the window is opened`;
  for (const pid of webProcesses(app.pid)) process.kill(pid, 'SIGKILL');
  await waitFor('every window to be left blank', () => {
    const log = session.debugLog();
    return STARTUP_WINDOWS.every((label) => lines(log, bound(label)) === 1);
  }, 30000);
  await session.screenshot('web-process-left-blank');  // the main window says why it is blank
  const reopened = (label) => `shell: the page of ${label} was left blank after its web process ended; loading it again as the window opens`;
  for (const label of ['main', 'quick']) assert.equal(lines(session.debugLog(), reopened(label)), 0);

  // The tray's left click shows the main window: its page is loaded and works.
  const mark = tray.lines.length;
  tray.child.stdin.write('activate 40 50\n');
  assert.equal((await tray.event('the Activate reply', (e) => e.event === 'reply', mark)).ok, true);
  await waitFor('the main window to be loaded again', () => lines(session.debugLog(), reopened('main')) === 1);
  await waitFor('the main page to start again', () => app.eval('main', 'window.__qlAppReady === true'), 60000);
  assert.equal(await answers(app, 'main'), true);

  // Alt+Q opens the quick window: the same.
  await session.x('xdotool', ['key', 'alt+q']);
  await waitFor('the quick window to be loaded again', () => lines(session.debugLog(), reopened('quick')) === 1);
  await waitFor('the quick page to answer', () => answers(app, 'quick'), 60000);
  await session.screenshot('web-process-reopened');

  // A window nobody opened stays as it was; the program runs on.
  const log = session.debugLog();
  assert.equal(lines(log, reopened('inplace')), 0, log);
  assert.equal(lines(log, reopened('main')), 1, log);
  assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null]);
  await app.stop();
  assert.equal(app.child.exitCode, 0, app.stderr.slice(-2000));
});
