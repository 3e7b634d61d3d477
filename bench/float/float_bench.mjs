// The floating ball's cost, in one run of the real program on a private 1920 x 1080 Xvfb:
// idle memory (PSS of the program and its WebKit processes) and CPU with the ball shown
// against hidden (Alt+F), alternating; then drops of a PNG from an XDND source, each split
// into read (the button's release to ocr_image starting: the XDND exchange, reading and
// checking the file, handing it to the page), recognise (ocr_image) and translate
// (net_translate against a loopback stand-in). Usage:
//   QUORLIN_BIN=build/test/src/quorlin node bench/float/float_bench.mjs [--rounds N] [--drops N]
import {spawn, execFileSync} from 'node:child_process';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo} from '../../tests/e2e/lib/session.mjs';
import {startMockEngine} from '../../tests/e2e/lib/mock_engine.mjs';
import {TICKS_PER_SECOND, numberOption, median, processTree, cpuTicks, pssKiB} from '../lib/measure.mjs';

const ROUNDS = numberOption('--rounds', 3);
const DROPS = numberOption('--drops', 5);
const IDLE_S = 10;
const toolDir = process.env.QL_E2E_TOOLS || join(dirname(dirname(appBinary)), 'tests', 'e2e', 'tools');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function idle(app) {
  await sleep(2000);
  const pids = processTree(app.pid);
  const t0 = cpuTicks(pids);
  await sleep(IDLE_S * 1000);
  const cpu = (cpuTicks(processTree(app.pid)) - t0) / TICKS_PER_SECOND / IDLE_S * 100;  // % of one core
  return {pss: pssKiB(processTree(app.pid)) / 1024, cpu};
}

async function floatShown(session) {
  for (const id of await findWindows(session, '岚栖小浮窗')) {
    const info = await windowInfo(session, id);
    if (info.mapState === 'IsViewable') return info;
  }
  return null;
}

let closeEngine = () => {};
const {env} = await startMockEngine((close) => { closeEngine = close; });

const session = await Session.start({screen: '1920x1080x24'});
try {
  const app = AppProcess.start(session, {env});
  await app.ready('float', 40000);
  await waitFor('the dock', async () => (await floatShown(session))?.x === 1841, 30000);
  const shown = [], hidden = [];
  for (let i = 0; i < ROUNDS; i++) {
    shown.push(await idle(app));
    await session.x('xdotool', ['key', 'alt+f']);
    await waitFor('hidden', async () => (await floatShown(session)) === null);
    hidden.push(await idle(app));
    await session.x('xdotool', ['key', 'alt+f']);
    await waitFor('shown', () => floatShown(session));
  }
  const row = (name, xs) => `| ${name} | ${median(xs.map((x) => x.pss)).toFixed(1)} | ${median(xs.map((x) => x.cpu)).toFixed(2)} |`;
  console.log('| idle, median of ' + ROUNDS + ' x ' + IDLE_S + ' s | PSS MiB | CPU % of a core |\n|---|---|---|');
  console.log(row('ball shown (docked)', shown));
  console.log(row('ball hidden', hidden));

  const png = join(session.dir, 'words.png');
  execFileSync('convert', ['-size', '560x120', 'xc:white', '-fill', 'black', '-pointsize', '60',
    '-annotate', '+20+88', 'Hello Quorlin', png], {env: session.env});
  const source = spawn(join(toolDir, 'ql-drag-source'), [png, '200', '200'], {env: session.env, stdio: ['ignore', 'pipe', 'inherit']});
  session.children.push(source);
  let out = '';
  source.stdout.on('data', (c) => { out += c.toString(); });
  await waitFor('the drag source', () => out.includes('ready'));
  // Times taken in the page (same clock): when ocr_image and net_translate start and end.
  await app.eval('float', `(async () => {
    const t = window.__benchTimes = [];
    const b = window.quorlin;
    const ocr = b.ocrImage, tr = b.netTranslate;
    b.ocrImage = async (p) => { t.push(['ocr0', Date.now()]); try { return await ocr(p); } finally { t.push(['ocr1', Date.now()]); } };
    b.netTranslate = async (x, s) => { t.push(['tr0', Date.now()]); try { return await tr(x, s); } finally { t.push(['tr1', Date.now()]); } };
    return true; })()`);
  const splits = {read: [], recognise: [], translate: [], total: []};
  for (let i = 0; i < DROPS; i++) {
    await app.eval('float', "(async () => { await setMode('ball'); window.__benchTimes.length = 0; document.getElementById('output').textContent = ''; return true; })()");
    await sleep(500);
    const ball = await floatShown(session);
    const drag = ['mousemove', '260', '260', 'sleep', '0.2', 'mousedown', '1'];
    for (const [x, y] of [[400, 400], [1000, 600], [ball.x + 20, ball.y + 40], [ball.x + 40, ball.y + 48]]) drag.push('mousemove', String(x), String(y), 'sleep', '0.2');
    drag.push('mouseup', '1');
    await session.x('xdotool', drag);
    const released = Date.now();  // the button went up as the drag command ended
    await waitFor('the translation', async () => /\[zh-CN\]/.test(await app.eval('float', "document.getElementById('output').textContent")), 60000, 20);
    const times = Object.fromEntries(await app.eval('float', 'window.__benchTimes'));
    splits.read.push(times.ocr0 - released);
    splits.recognise.push(times.ocr1 - times.ocr0);
    splits.translate.push(times.tr1 - times.tr0);
    splits.total.push(times.tr1 - released);
  }
  console.log(`\n| drop to translated text, median of ${DROPS} (ms) | read | recognise | translate | total |\n|---|---|---|---|---|`);
  console.log(`| PNG 560 x 120, one line | ${['read', 'recognise', 'translate', 'total'].map((k) => median(splits[k]).toFixed(1)).join(' | ')} |`);
} finally {
  await session.stop();
  closeEngine();
}
