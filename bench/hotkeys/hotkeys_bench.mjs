// Hot keys against recognitions in progress, in one run of the real program on a private
// Xvfb: the time from the key press to its answer, idle and while two large ocr_image
// recognitions run (the page starts a new one whenever one ends, so two are always in
// progress), alternating rounds of the two:
//   - Alt+X: a new PRIMARY selection, the key, until the main window's source box holds it;
//   - Alt+D: the key, until the overlay window is mapped (then it is closed again).
// The large image is a canvas page of text (`--size` pixels square) drawn in the main page.
// Usage (`taskset -c 0,1` for the two-core machine of the goal):
//   QUORLIN_BIN=build/test/src/quorlin node bench/hotkeys/hotkeys_bench.mjs [--rounds N] [--size PX]
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {startMockEngine} from '../../tests/e2e/lib/mock_engine.mjs';
import {shell, copyLine} from '../../tests/e2e/lib/clipboard.mjs';
import {shownWindow, OVERLAY} from '../../tests/e2e/lib/shot.mjs';
import {numberOption, median} from '../lib/measure.mjs';

const ROUNDS = numberOption('--rounds', 10);
const SIZE = numberOption('--size', 5000);
const POLL_MS = 5;
// A key press that takes longer than this is counted as this long (and reported as such).
const GIVE_UP_MS = 60000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nearestRank = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(q * values.length) - 1)];

// Polls check() every POLL_MS until it holds; the milliseconds since `from`.
async function until(check, from) {
  for (;;) {
    if (await check()) return performance.now() - from;
    if (performance.now() - from > GIVE_UP_MS) return GIVE_UP_MS;
    await sleep(POLL_MS);
  }
}

async function altX(session, app, round) {
  const text = `selected text ${round} ${Date.now()}`;
  await shell(session, copyLine(text, 'primary'));
  const from = performance.now();
  await session.x('xdotool', ['key', 'alt+x']);
  return until(async () => (await app.eval('main', "document.getElementById('source-text').value")) === text, from);
}

async function altD(session, app) {
  await session.x('xdotool', ['mousemove', '--sync', '700', '500']);
  const from = performance.now();
  await session.x('xdotool', ['key', 'alt+d']);
  const ms = await until(async () => (await shownWindow(session, OVERLAY)) !== 0, from);
  await app.eval('main', "__QUORLIN__.core.invoke('shot_cancel', {})");
  await waitFor('the overlay gone', async () => (await shownWindow(session, OVERLAY)) === 0, 30000, 20);
  return ms;
}

// Draws the page of text once and keeps `count` recognitions of it in progress until stopped.
const loadScript = (count, size) => `(() => {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = ${size};
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, ${size}, ${size});
  g.fillStyle = '#000';
  g.font = '40px sans-serif';
  for (let y = 60; y < ${size}; y += 60)
    g.fillText('The quick brown fox jumps over the lazy dog 0123456789 '.repeat(4), 20, y);
  const data = canvas.toDataURL('image/png');
  const load = window.__load = {running: 0, done: 0, stop: false};
  const start = () => {
    ++load.running;
    window.quorlin.ocrImage({data}).catch(() => {}).finally(() => {
      --load.running;
      ++load.done;
      if (!load.stop) start();
    });
  };
  for (let i = 0; i < ${count}; ++i) start();
  return data.length;
})()`;

let closeEngine = () => {};
const {env} = await startMockEngine((close) => { closeEngine = close; });
const session = await Session.start({screen: '1920x1080x24'});
try {
  const app = AppProcess.start(session, {env});
  await app.ready('main', 60000);
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'), 60000);
  await sleep(5000);  // the hidden windows of the start are built by now
  const idle = {x: [], d: []};
  for (let i = 0; i < ROUNDS; ++i) {
    idle.x.push(await altX(session, app, `idle ${i}`));
    idle.d.push(await altD(session, app));
  }
  const bytes = await app.eval('main', loadScript(2, SIZE), 120000);
  // Both recognitions past their start (reading and decoding the image) before the first press.
  await sleep(3000);
  const loaded = {x: [], d: []};
  for (let i = 0; i < ROUNDS; ++i) {
    loaded.x.push(await altX(session, app, `loaded ${i}`));
    loaded.d.push(await altD(session, app));
  }
  const {running, done} = await app.eval('main', '(window.__load.stop = true, window.__load)');
  const row = (name, idleMs, loadedMs) => {
    const a = median(idleMs), b = median(loadedMs);
    return `| ${name} | ${a.toFixed(0)} (p90 ${nearestRank(idleMs, 0.9).toFixed(0)}) | ` +
        `${b.toFixed(0)} (p90 ${nearestRank(loadedMs, 0.9).toFixed(0)}, max ${Math.max(...loadedMs).toFixed(0)}) | ` +
        `${(b / a).toFixed(2)}x | ${b <= 1500 || b <= 3 * a ? 'met' : 'missed'} |`;
  };
  console.log(`${ROUNDS} rounds each; load: two recognitions of a ${SIZE} x ${SIZE} page of text ` +
      `(${(bytes / 1048576).toFixed(1)} MiB as a data address), ${done} finished during the loaded rounds, ${running} still running at the end`);
  console.log('| key press to answer (ms) | idle median | two recognitions running | ratio | goal (1.5 s or 3x idle) |');
  console.log('|---|---|---|---|---|');
  console.log(row('Alt+X to the text in the main window', idle.x, loaded.x));
  console.log(row('Alt+D to the overlay mapped', idle.d, loaded.d));
} finally {
  await session.stop();
  closeEngine();
}
