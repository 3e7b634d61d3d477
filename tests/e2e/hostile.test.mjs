// Hostile replies and images against the real program: a reply nested 100 000 deep, a reply
// that comes after the request time-out, and an animated GIF whose later frames are huge; and
// page calls answered on other threads, some of them carrying 20 MiB. Each call is answered
// (the hostile ones with an error text) and the program stays up. CI runs this file under the
// sanitizer build as well (QUORLIN_BIN=build/asan/src/quorlin), where any undefined behaviour
// or memory fault ends the program and so fails the test.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {Session, AppProcess, waitFor} from './lib/session.mjs';

const DEPTH = 100000;
const LATE_MS = 13000;  // past the 12 s request time-out
const nested = (open, close) => open.repeat(DEPTH) + close.repeat(DEPTH);

// Google's web endpoint and Youdao answer by the text sent; every other engine fails at once.
async function startHostileEngine(t) {
  const timers = new Set();
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const url = new URL(req.url, 'http://localhost');
      res.setHeader('Content-Type', 'application/json');
      const google = url.pathname === '/translate_a/single';
      const text = google ? url.searchParams.get('q') : new URLSearchParams(body).get('q');
      if (google && text === 'late') {
        const timer = setTimeout(() => {
          timers.delete(timer);
          if (!res.destroyed) res.end(JSON.stringify([[['迟到', 'late', null, null]], null, 'en']));
        }, LATE_MS);
        timers.add(timer);
      } else if (google && text === 'deep') {
        res.end(nested('[', ']'));
      } else if (url.pathname === '/trans' && text === 'deep') {
        res.end('{"errorCode":' + nested('[', ']') + '}');
      } else {
        res.statusCode = 503;
        res.end('{"ok":false,"message":"mock: not this engine"}');
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => {
    for (const timer of timers) clearTimeout(timer);
    server.closeAllConnections();
    server.close();
  });
  const base = `http://127.0.0.1:${server.address().port}`;
  const env = {no_proxy: '127.0.0.1,localhost'};
  for (const name of ['GOOGLE', 'YOUDAO', 'VENDOR', 'DEEPL_FREE', 'DEEPL_PRO', 'OPENAI']) env['QL_BASE_' + name] = base;
  return env;
}

function put16(bytes, v) {
  bytes.push(v & 0xFF, (v >> 8) & 0xFF);
}

// LZW codes of `pixels` pixels of colour 0, minimum code size 2: after the first pixel each code
// names the entry it defines, so runs grow by one pixel per code (the table never fills here).
function oneColourLzw(pixels) {
  const out = [];
  let pending = 0;
  let count = 0;
  let bits = 3;
  let running = 6;  // codes read since the clear code, as the decoder counts them
  const put = (code) => {
    pending |= code << count;
    count += bits;
    while (count >= 8) {
      out.push(pending & 0xFF);
      pending >>= 8;
      count -= 8;
    }
  };
  const emit = (code) => {
    put(code);
    if (++running > (1 << bits) && bits < 12) ++bits;
  };
  put(4);  // clear
  emit(0);
  let left = pixels - 1;
  let last = 1;
  let next = 6;
  while (left > 0) {
    const length = Math.min(last + 1, left);
    if (next > 4095) throw new Error('frame too big for this generator');
    emit(length === last + 1 ? next : (length === 1 ? 0 : 6 + length - 2));
    ++next;
    left -= length;
    last = length;
  }
  emit(5);  // end
  if (count > 0) out.push(pending & 0xFF);
  const blocks = [];
  for (let at = 0; at < out.length; at += 255) {
    const part = out.slice(at, at + 255);
    blocks.push(part.length, ...part);
  }
  return [...blocks, 0];
}

// A blank 64 x 48 first frame, so the local engine finds nothing and the fall-back reads the
// file, then `frames` frames of 8000 x 8000 whose data stops after one pixel: about 30 bytes each,
// 64 MB each to a reader that unpacks every frame.
function gifBomb(frames) {
  const bytes = [...Buffer.from('GIF89a')];
  put16(bytes, 64);
  put16(bytes, 48);
  bytes.push(0xF0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0);  // a global palette of white and black
  const frame = (w, h, data) => {
    bytes.push(0x2C);
    put16(bytes, 0);
    put16(bytes, 0);
    put16(bytes, w);
    put16(bytes, h);
    bytes.push(0, 2, ...data);
  };
  frame(64, 48, oneColourLzw(64 * 48));
  for (let i = 0; i < frames; ++i) frame(8000, 8000, oneColourLzw(1));
  bytes.push(0x3B);
  return Buffer.from(bytes);
}

const SETTINGS = {engine: 'google', sourceLang: 'auto', targetLang: 'zh-CN', deeplKey: '', openaiKey: '',
  openaiBase: '', openaiModel: '', profile: 'general', glossary: []};

// The page's answer to a call, as {value} or {error}; never throws for a refused call.
const settled = (app, call) => app.eval('main',
    `${call}.then((value) => ({value}), (error) => ({error: String(error)}))`, 60000);

// The program in a session of its own, its engines on the hostile server, its page started.
async function startHostileApp(t) {
  const session = await Session.start();
  t.after(() => session.stop());
  const env = await startHostileEngine(t);
  const app = AppProcess.start(session, {env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return app;
}

// A program that died says why on its error output (a sanitizer's report, or the line of a
// test build that caught a WebKit object off the loop): the error that follows, with it.
const withWhatItSaid = (app) => (error) => {
  const report = app.stderr.search(/runtime error|ERROR: AddressSanitizer|Quorlin: [^\n]* off the event-loop thread/);
  throw new Error(`${error.message}; the program said:\n` +
      app.stderr.slice(report >= 0 ? report : -4000).slice(0, 4000));
};

test('hostile replies and images are answered with error texts and the program stays up', async (t) => {
  const app = await startHostileApp(t);

  const translate = (text) => settled(app, `window.quorlin.netTranslate(${JSON.stringify(text)}, ${
    JSON.stringify(SETTINGS)})`);
  const gif = 'data:image/gif;base64,' + gifBomb(100).toString('base64');
  const [late, deep, ocr] = await Promise.all([
    translate('late'),
    translate('deep'),
    settled(app, `window.quorlin.ocrImage({data: ${JSON.stringify(gif)}})`),
  ]).catch(withWhatItSaid(app));

  const failureText = (outcome) => outcome.error ?? outcome.value?.error;
  for (const [name, outcome] of Object.entries({late, deep})) {
    assert.equal(typeof failureText(outcome), 'string', `${name}: ${JSON.stringify(outcome)}`);
    assert.ok(failureText(outcome).length > 0, name);
  }
  assert.match(failureText(late), /超时/);
  // Answered, not ended abnormally; what the engines read in the blank frame is not the point.
  assert.equal(typeof (ocr.value?.error ?? ocr.value?.text), 'string', JSON.stringify(ocr));

  // Still up and answering, with nothing reported by a sanitizer.
  assert.equal(await app.eval('main', '1 + 1'), 2);
  assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null]);
  await app.stop();
  assert.doesNotMatch(app.stderr, /runtime error|AddressSanitizer|UndefinedBehaviorSanitizer/);
});

// Replies a task answers and lets go of: WebKit's reply and JavaScript context are answered
// and released on the loop whichever thread holds the call last (test builds end the program
// where one is released elsewhere).
test('page calls answered on other threads, some carrying 20 MiB, leave the program up', async (t) => {
  const app = await startHostileApp(t);
  const died = withWhatItSaid(app);

  for (let i = 0; i < 5; ++i) {
    assert.equal(await app.eval('main', '__QL_TEST__.answerFromThread()').catch(died), 'answered from a thread');
  }
  // The big call is refused by the reader on a task thread, which then lets go of 20 MiB;
  // the small ones go to the engines.
  const big = `window.quorlin.netTranslate('hi', {...${JSON.stringify(SETTINGS)}, profile: 'x'.repeat(20 << 20)})`;
  const small = `window.quorlin.netTranslate('deep', ${JSON.stringify(SETTINGS)})`;
  for (let cycle = 0; cycle < 4; ++cycle) {
    const [refused, ...answered] = await Promise.all([settled(app, big), settled(app, small),
      settled(app, small), settled(app, small)]).catch(died);
    assert.match(refused.error, /^invalid args `settings` for command `net_translate`: invalid length \d+, expected struct TSettings of at most \d+ bytes$/);
    for (const outcome of answered) assert.equal(typeof (outcome.error ?? outcome.value?.error), 'string', JSON.stringify(outcome));
  }

  assert.equal(await app.eval('main', '1 + 1'), 2);
  assert.deepEqual([app.child.exitCode, app.child.signalCode], [null, null]);
  await app.stop();
  assert.doesNotMatch(app.stderr, /runtime error|AddressSanitizer|UndefinedBehaviorSanitizer/);
});
