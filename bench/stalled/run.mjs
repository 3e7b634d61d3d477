// Stalled services against the real program: an OCR call with and without 200 translations
// waiting on a service that accepts and never answers, and the time from SIGTERM to the end
// of the process while they wait. Each trial runs in its own Xvfb session.
//
//   QUORLIN_BIN=build/release/src/quorlin node bench/stalled/run.mjs [--trials 5] [--stalled 200]
//
// --stalled 0 gives the same figures with nothing in flight, for comparison.
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {numberOption, median} from '../lib/measure.mjs';
import {startSilentService, stallScript, TEXT_IMAGE_SCRIPT} from '../../tests/e2e/lib/stalled.mjs';

const TRIALS = numberOption('--trials', 5);
const STALLED = numberOption('--stalled', 200);

// The page times the call itself, so the control socket's own latency is not in the figure.
const timedOcr = (app, image) => app.eval('main', `(async () => {
  const start = performance.now();
  const value = await window.quorlin.ocrImage({data: ${JSON.stringify(image)}});
  return {ms: performance.now() - start, text: value.text};
})()`, 120000);

async function trial() {
  const silent = await startSilentService();
  const session = await Session.start();
  try {
    const app = AppProcess.start(session, {env: silent.env});
    await app.ready();
    await waitFor('the page start', () => app.eval('main', 'window.__qlAppReady === true'));
    const image = await app.eval('main', TEXT_IMAGE_SCRIPT);
    // The engine loads its models on the first call, and the hidden windows are built in the
    // first seconds after start: the third call is the settled one.
    await timedOcr(app, image);
    await timedOcr(app, image);
    const idle = await timedOcr(app, image);
    await app.eval('main', stallScript(STALLED));
    await waitFor('the stalled requests', () => silent.requests() >= STALLED, 60000);
    const stalled = await timedOcr(app, image);
    const exited = new Promise((r) => app.child.once('exit', r));
    const start = process.hrtime.bigint();
    app.child.kill('SIGTERM');
    await exited;
    const exitMs = Number(process.hrtime.bigint() - start) / 1e6;
    return {idle: idle.ms, stalled: stalled.ms, exitMs, code: app.child.exitCode, text: stalled.text};
  } finally {
    await session.stop();
    silent.close();
  }
}

const rows = [];
for (let i = 0; i < TRIALS; ++i) {
  const row = await trial();
  rows.push(row);
  console.log(`trial ${i + 1}: OCR idle ${row.idle.toFixed(0)} ms, OCR with ${STALLED} stalled ` +
      `${row.stalled.toFixed(0)} ms, SIGTERM to exit ${row.exitMs.toFixed(0)} ms (code ${row.code}), ` +
      `text ${JSON.stringify(row.text)}`);
}
for (const key of ['idle', 'stalled', 'exitMs']) {
  const values = rows.map((r) => r[key]);
  console.log(`${key}: median ${median(values).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms`);
}
