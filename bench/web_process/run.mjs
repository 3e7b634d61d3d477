// The time from the end of the web process (SIGKILL, as the kernel's OOM killer sends it) to
// every window's page answering a native call again, in the real program. Each trial runs in
// its own Xvfb session and ends the process twice (both within the three restarts in a row).
//
//   QUORLIN_BIN=build/test/src/quorlin node bench/web_process/run.mjs [--trials 5]
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {STARTUP_WINDOWS, killWebProcessesAndWait} from '../../tests/e2e/lib/page_restart.mjs';
import {numberOption, median} from '../lib/measure.mjs';

const TRIALS = numberOption('--trials', 5);
const KILLS = 2;

async function trial() {
  const session = await Session.start();
  try {
    const app = AppProcess.start(session);
    for (const label of STARTUP_WINDOWS) await app.ready(label, 60000);
    await waitFor('the main page start', () => app.eval('main', 'window.__qlAppReady === true'));
    const rounds = [];
    for (let i = 0; i < KILLS; ++i) {
      const {ms} = await killWebProcessesAndWait(app, STARTUP_WINDOWS, {intervalMs: 20});
      await waitFor('the main page start', () => app.eval('main', 'window.__qlAppReady === true'));
      rounds.push({main: ms.main, every: Math.max(...Object.values(ms))});
    }
    await app.stop();
    return rounds;
  } finally {
    await session.stop();
  }
}

const rows = [];
for (let i = 0; i < TRIALS; ++i) {
  const rounds = await trial();
  rows.push(...rounds);
  console.log(`trial ${i + 1}: ` + rounds.map((r, k) => `kill ${k + 1}: main ${r.main.toFixed(0)} ms, ` +
      `every page ${r.every.toFixed(0)} ms`).join('; '));
}
for (const key of ['main', 'every']) {
  const values = rows.map((r) => r[key]);
  console.log(`${key}: median ${median(values).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms ` +
      `(${values.length} kills)`);
}
