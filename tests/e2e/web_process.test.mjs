// A web process that ends (killed as the kernel's OOM killer would) leaves every page it held
// blank; the program loads each of them again by itself, three times in a row at most.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {webProcesses} from './lib/processes.mjs';
import {STARTUP_WINDOWS, killWebProcessesAndWait} from './lib/page_restart.mjs';

const lines = (log, text) => log.split('\n').filter((line) => line.includes(text)).length;

test('every page comes back after its web process is killed, up to three times in a row', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  for (const label of STARTUP_WINDOWS) await app.ready(label, 60000);
  await waitFor('the main page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));

  for (let round = 1; round <= 3; ++round) {
    const {killed} = await killWebProcessesAndWait(app, STARTUP_WINDOWS);
    const log = session.debugLog();
    for (const label of STARTUP_WINDOWS) {
      assert.equal(lines(log, `shell: loading the page of ${label} again (${round} of 3 in a row)`), 1,
          `${label}, round ${round}:\n${log}`);
    }
    // New processes, and the pages' own start ran again.
    const now = webProcesses(app.pid);
    assert.ok(now.length > 0 && now.every((pid) => !killed.includes(pid)), `${killed} then ${now}`);
    await waitFor('the main page to start again', () => app.eval('main', 'window.__qlAppReady === true'));
    await waitFor('the float page to start again', () => app.eval('float', 'window.__qlAppReady === true'));
    if (round === 1) await session.screenshot('web-process-restarted');
  }

  // A fourth end within the minute: the pages stay as they are, the program runs on.
  for (const pid of webProcesses(app.pid)) process.kill(pid, 'SIGKILL');
  await waitFor('the bound to be logged for every window', () => STARTUP_WINDOWS.every((label) =>
    lines(session.debugLog(), `shell: web process of ${label} ended 4 times in a row; the page is not loaded again`) === 1));
  assert.equal(lines(session.debugLog(), 'again (4 of 3'), 0);
  assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null]);
  await app.stop();
  assert.equal(app.child.exitCode, 0, app.stderr.slice(-2000));
});
