// Screenshot translation's latency in the real program on a private Xvfb. At 1920 x 1080: a
// window of dense text, Alt+D, then shot_region over a 1200 x 700 selection of it in image
// mode; timed in the pages (one clock) from the call to `inplace-shot-pending` reaching the
// page, to the recognised detail, to the first translation drawn over the picture on the card
// (its own batch request), and a translation of the text, both against a loopback engine
// that answers after a fixed 50 ms. The native parts (capture, crop and encode, the event
// record, recognition) come from ql_shot_parts_bench on the same screen. At 3840 x 2160: the
// capture and a full-screen selection's event delivery. Usage:
//   QUORLIN_BIN=build/test/src/quorlin node bench/shot/shot_bench.mjs [--rounds N]
import {execFile} from 'node:child_process';
import {promisify} from 'node:util';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo} from '../../tests/e2e/lib/session.mjs';
import {numberOption, median} from '../lib/measure.mjs';
import {startMockEngine} from '../../tests/e2e/lib/mock_engine.mjs';

const execFileP = promisify(execFile);
const ROUNDS = numberOption('--rounds', 5);
const REPLY_MS = 50;
const partsBin = join(dirname(dirname(appBinary)), 'bench', 'shot', 'ql_shot_parts_bench');
const fmt = (v) => (v === undefined ? '–' : v.toFixed(1));

// Thirty lines of mixed English and Chinese at 18 px, about 1200 x 700 of ink.
function denseBoard() {
  const words = 'release notes window monitor capture 截图 翻译 识别 文字 性能 measure latency';
  const lines = [];
  for (let i = 0; i < 30; ++i) lines.push(`${i + 1}. ${words.split(' ').slice(i % 5).join(' ')} ${words} 第${i + 1}行`);
  return lines.map((l) => `<div>${l}</div>`).join('');
}

async function startProgram(screen, cleanups) {
  const session = await Session.start({screen});
  cleanups.push(() => session.stop());
  const app = AppProcess.start(session,
      {env: (await startMockEngine((close) => cleanups.push(close), {replyMs: REPLY_MS})).env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  const [w, h] = screen.split('x').map(Number);
  await session.x('xdotool', ['search', '--name', '^岚栖 Quorlin$', 'windowmove', '--sync', '0', '0',
    'windowsize', '--sync', String(w), String(h)]);
  await app.eval('main', `(() => {
    localStorage.setItem('ql_settings', JSON.stringify({shotMode: 'image'}));
    const board = document.createElement('div');
    board.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99999;' +
      'background:#fff;color:#111;font:18px/23px "Noto Sans CJK SC",sans-serif;padding:40px';
    board.innerHTML = ${JSON.stringify(denseBoard())};
    document.body.appendChild(board);
    window.__shotTimes = {};
    const now = () => performance.timeOrigin + performance.now();
    for (const name of ['inplace-shot-pending', 'inplace-translate-detail', 'inplace-shot-error']) {
      window.__QUORLIN__.event.listen(name, (e) => {
        if (window.__shotTimes[name] === undefined) window.__shotTimes[name] = now();
        if (name === 'inplace-translate-detail') window.__shotDetail = e.payload;
      });
    }
    return true;
  })()`);
  return {session, app};
}

async function openOverlay(session, app) {
  await session.x('xdotool', ['mousemove', '--sync', '700', '500']);
  await session.x('xdotool', ['key', 'alt+d']);
  await waitFor('the overlay', async () => (await findWindows(session, '截图翻译')).length > 0);
  await app.ready('overlay');
  await waitFor('the frozen picture', () =>
    app.eval('overlay', "document.body.style.backgroundImage.startsWith('url(')"));
}

// One shot_region from the main page; times in ms from the call.
async function oneShot(session, app, rect, {translate}) {
  // The last card would otherwise be in the next frozen picture, over the text.
  await app.eval('main', "window.__QUORLIN__.core.invoke('hide_inplace').then(() => true)");
  await waitFor('the card to be hidden', async () => {
    for (const id of await findWindows(session, '原位翻译'))
      if ((await windowInfo(session, id)).mapState === 'IsViewable') return false;
    return true;
  });
  await openOverlay(session, app);
  // When the card first adds a translated box over the picture, on the same clock.
  await app.ready('inplace');
  await app.eval('inplace', `(() => {
    window.__drawnAt = undefined;
    if (window.__drawWatch) window.__drawWatch.disconnect();
    window.__drawWatch = new MutationObserver((records) => {
      if (window.__drawnAt !== undefined) return;
      const added = records.some((r) => [...r.addedNodes].some((n) => n.classList && n.classList.contains('box')));
      if (added) window.__drawnAt = performance.timeOrigin + performance.now();
    });
    window.__drawWatch.observe(document.getElementById('overlay-layer'), {childList: true});
    return true;
  })()`);
  await app.eval('main', `(() => {
    window.__shotTimes = {}; window.__shotDetail = null;
    window.__shotTimes.call = performance.timeOrigin + performance.now();
    window.__QUORLIN__.core.invoke('shot_region', {rect: ${JSON.stringify(rect)}});
    return true;
  })()`);
  await waitFor('the detail', () => app.eval('main',
      "window.__shotTimes['inplace-translate-detail'] !== undefined || window.__shotTimes['inplace-shot-error'] !== undefined"), 60000, 20);
  const times = await app.eval('main', `(async () => {
    const t = window.__shotTimes, d = window.__shotDetail;
    const out = {pending: t['inplace-shot-pending'] - t.call, detail: t['inplace-translate-detail'] - t.call,
      blocks: d ? d.blocks.length : 0, error: t['inplace-shot-error'] !== undefined};
    if (${translate} && d) {
      const t0 = performance.timeOrigin + performance.now();
      await window.__QUORLIN__.core.invoke('net_translate', {text: d.fullText,
        settings: {engine: 'google', sourceLang: 'auto', targetLang: 'en'}});
      out.translate = performance.timeOrigin + performance.now() - t0;
    }
    return out;
  })()`);
  if (translate && times.blocks > 0) {
    const drawnAt = await waitFor('the translations drawn on the card', () =>
      app.eval('inplace', 'window.__drawnAt === undefined ? false : window.__drawnAt'), 15000, 20);
    times.drawn = drawnAt - (await app.eval('main', 'window.__shotTimes.call'));
  }
  await waitFor('the overlay to be gone', async () => (await findWindows(session, '截图翻译')).length === 0);
  return times;
}

async function parts(session, screen, crop, noOcr) {
  const args = ['--screen', screen, '--crop', crop.join(','), '--rounds', '9'];
  if (noOcr) args.push('--no-ocr');
  const {stdout} = await execFileP(partsBin, args, {env: session.env, maxBuffer: 1 << 20});
  return JSON.parse(stdout);
}

async function run(screen, rect, {translate, noOcr}) {
  const cleanups = [];
  try {
    const {session, app} = await startProgram(screen, cleanups);
    const shots = [];
    await oneShot(session, app, rect, {translate});  // warms the local engine and the pages
    for (let i = 0; i < ROUNDS; ++i) shots.push(await oneShot(session, app, rect, {translate}));
    // The card would be in the picture of the screen the parts are measured on.
    await app.eval('main', "window.__QUORLIN__.core.invoke('hide_inplace').then(() => true)");
    await waitFor('the card to be hidden', async () => {
      for (const id of await findWindows(session, '原位翻译'))
        if ((await windowInfo(session, id)).mapState === 'IsViewable') return false;
      return true;
    });
    const native = await parts(session, screen, [rect.x, rect.y, rect.width, rect.height], noOcr);
    return {shots, native};
  } finally {
    for (const c of cleanups.reverse()) await c();
  }
}

const hd = await run('1920x1080x24', {x: 40, y: 40, width: 1200, height: 700, dpr: 1, shotMode: 'image'},
    {translate: true, noOcr: false});
const pick = (list, key) => median(list.map((s) => s[key]).filter((v) => v !== undefined));
const n = hd.native;
const pending = pick(hd.shots, 'pending');
console.log(`\n1920 x 1080, selection 1200 x 700 in image mode, median of ${ROUNDS} (ms); PNG ${n.pngBytes} bytes, record ${n.recordBytes} bytes, ${pick(hd.shots, 'blocks')} blocks`);
console.log('| capture (at Alt+D) | crop + encode | hand-offs, card, delivery | shot_region → pending at page | recognition | shot_region → detail at page | shot_region → drawn on the card | translation (50 ms engine) |');
console.log('|---|---|---|---|---|---|---|---|');
console.log(`| ${fmt(n.captureMs)} | ${fmt(n.cropEncodeMs)} | ${fmt(pending - n.cropEncodeMs)} | ${fmt(pending)} | ${fmt(n.recognitionMs)} | ${fmt(pick(hd.shots, 'detail'))} | ${fmt(pick(hd.shots, 'drawn'))} | ` +
    `${fmt(pick(hd.shots, 'translate'))} |`);
console.log(`event record built per delivery: ${fmt(n.recordMs)} ms`);
console.log(`goal: shot_region to the pending card under 150 ms at 1080p: ${pending < 150 ? 'met' : 'NOT met'}`);

const uhd = await run('3840x2160x24', {x: 0, y: 0, width: 3840, height: 2160, dpr: 1, shotMode: 'image'},
    {translate: false, noOcr: true});
const u = uhd.native;
console.log(`\n3840 x 2160, full-screen selection, median of ${ROUNDS} (ms); PNG ${u.pngBytes} bytes, record ${u.recordBytes} bytes`);
const uPending = pick(uhd.shots, 'pending');
console.log('| capture | crop + encode | event record | hand-offs, card, delivery | shot_region → pending at page |');
console.log('|---|---|---|---|---|');
console.log(`| ${fmt(u.captureMs)} | ${fmt(u.cropEncodeMs)} | ${fmt(u.recordMs)} | ${fmt(uPending - u.cropEncodeMs)} | ${fmt(uPending)} |`);
