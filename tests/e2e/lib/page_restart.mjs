// Ending the web process of a running program, as the kernel's OOM killer would, and waiting
// for every window's page to come back: shared by the end-to-end test and its benchmark.
import {waitFor} from './session.mjs';
import {webProcesses} from './processes.mjs';

// The windows a start builds by itself: main and float at once, the other three hidden in
// the first seconds.
export const STARTUP_WINDOWS = ['main', 'float', 'float_menu', 'quick', 'inplace'];

// True in a page loaded after the mark was set in its window, once it answers a native call.
const ANSWERS_ANEW = `(async () => !window.__qlBeforeEnd && document.readyState === 'complete' &&
    typeof (await window.__QUORLIN__.core.invoke('get_autostart')) === 'boolean')()`;

// SIGKILLs every web process of the program and waits until each window's page is a new
// load answering a native call. Gives the processes killed and, by label, the milliseconds
// from the kill to that page's first answer. afterKill runs between the kill and the wait.
export async function killWebProcessesAndWait(app, labels, {timeoutMs = 60000, intervalMs = 50, afterKill = null} = {}) {
  for (const label of labels) await app.eval(label, 'window.__qlBeforeEnd = true');
  const killed = webProcesses(app.pid);
  if (killed.length === 0) throw new Error('the program has no web process');
  const start = process.hrtime.bigint();
  for (const pid of killed) process.kill(pid, 'SIGKILL');
  if (afterKill) await afterKill(killed);
  const ms = {};
  await Promise.all(labels.map(async (label) => {
    await waitFor(`the page of ${label} to answer again`, () => app.eval(label, ANSWERS_ANEW, 5000),
        timeoutMs, intervalMs);
    ms[label] = Number(process.hrtime.bigint() - start) / 1e6;
  }));
  return {killed, ms};
}
