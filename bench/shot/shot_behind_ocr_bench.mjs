// A screenshot's text while large images are being recognised, in the real program on a
// private Xvfb: the main page starts two ocr_image calls of a large image of dense text (as
// two images dropped on the ball), then Alt+D and a shot_region over known text in panel
// mode; timed in the page from the call to the screenshot's text, against the same shot with
// nothing else running, and the large recognitions' own answers on the same clock. Usage:
//   QUORLIN_BIN=build/test/src/quorlin node bench/shot/shot_behind_ocr_bench.mjs [--rounds 3]
import {waitFor} from '../../tests/e2e/lib/session.mjs';
import {startShotApp, openOverlay} from '../../tests/e2e/lib/shot.mjs';
import {numberOption, median} from '../lib/measure.mjs';

const ROUNDS = numberOption('--rounds', 3);
const LARGE = {width: 2400, height: 3200, lines: 120};
const fmt = (v) => (v === undefined ? '–' : (v / 1000).toFixed(2));

// A PNG data address of dense mixed text, drawn on a canvas in the page.
const LARGE_IMAGE_SCRIPT = `(() => {
  const canvas = document.createElement('canvas');
  canvas.width = ${LARGE.width};
  canvas.height = ${LARGE.height};
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.fillStyle = '#111';
  g.font = '20px "Noto Sans CJK SC"';
  const words = 'release notes window monitor capture 截图 翻译 识别 文字 性能 measure latency';
  for (let i = 0; i < ${LARGE.lines}; ++i)
    for (let column = 0; column < 2; ++column)
      g.fillText((i + 1) + '. ' + words + ' 第' + (i + 1) + '行', 30 + column * 1200, 40 + i * 26);
  return canvas.toDataURL('image/png');
})()`;

async function startProgram(cleanups) {
  const t = {after: (fn) => cleanups.push(fn)};
  const {session, app} = await startShotApp(t, {settings: {shotMode: 'panel'}});
  await app.eval('main', `(() => {
    window.__large = ${LARGE_IMAGE_SCRIPT};
    window.__QUORLIN__.event.listen('translate-text', () => {
      if (window.__bench.text === undefined) window.__bench.text = performance.now();
    });
    return true;
  })()`);
  return {session, app};
}

// Starts `large` recognitions of the large image, then one shot; times in ms from the shot's
// call, the large recognitions' answers from theirs.
async function oneShot(session, app, large) {
  await app.eval('main', `(() => {
    window.__bench = {answers: []};
    window.__bench.started = performance.now();
    for (let i = 0; i < ${large}; ++i)
      window.quorlin.ocrImage({data: window.__large}).then(
          () => window.__bench.answers.push(performance.now()),
          () => window.__bench.answers.push(performance.now()));
    return true;
  })()`);
  await openOverlay(session, app);
  await app.eval('main', `(() => {
    window.__bench.call = performance.now();
    window.__QUORLIN__.core.invoke('shot_region',
        {rect: {x: 20, y: 20, width: 500, height: 200, dpr: 1, shotMode: 'panel'}});
    return true;
  })()`);
  await waitFor("the screenshot's text", () => app.eval('main', 'window.__bench.text !== undefined'),
      180000, 20);
  const before = await app.eval('main', `window.__bench.answers.length`);
  await waitFor('the large recognitions', () =>
    app.eval('main', `window.__bench.answers.length === ${large}`), 600000, 50);
  return app.eval('main', `(() => {
    const b = window.__bench;
    return {text: b.text - b.call, overlay: b.call - b.started,
            large: b.answers.map((at) => at - b.started), largeBeforeText: ${before}};
  })()`);
}

const cleanups = [];
try {
  const {session, app} = await startProgram(cleanups);
  await oneShot(session, app, 1);  // warms the engine, the pages and the overlay
  const idle = [];
  const busy = [];
  for (let i = 0; i < ROUNDS; ++i) {
    idle.push(await oneShot(session, app, 0));
    busy.push(await oneShot(session, app, 2));
  }
  const texts = (list) => list.map((s) => s.text);
  console.log(`\nshot 500 x 200 in panel mode; large images ${LARGE.width} x ${LARGE.height}, ` +
      `${LARGE.lines * 2} lines; ${ROUNDS} rounds (s)`);
  console.log('| round | shot alone | shot with two large recognitions | their start → shot_region call | their answers, from their start | large answered before the shot |');
  console.log('|---|---|---|---|---|---|');
  for (let i = 0; i < ROUNDS; ++i) {
    console.log(`| ${i + 1} | ${fmt(idle[i].text)} | ${fmt(busy[i].text)} | ${fmt(busy[i].overlay)} | ` +
        `${busy[i].large.map(fmt).join(', ')} | ${busy[i].largeBeforeText} |`);
  }
  console.log(`median: alone ${fmt(median(texts(idle)))}, with two large recognitions ${fmt(median(texts(busy)))}`);
} finally {
  for (const c of cleanups.reverse()) await c();
}
