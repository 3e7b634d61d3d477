// Memory over a long run of translations against the real program: the main page translates
// one text after another, the way a user does (text in the source pane, the translate button,
// the answer drawn, the history written), against the loopback engine of the end-to-end tests.
// The resident size of the program and of every process it started is read at fixed steps.
//
//   QUORLIN_BIN=build/release/src/quorlin node bench/soak/run.mjs [--translations 2000] [--every 250]
//       [--idle-ms 30000] [--bridge]
//
// The first 100 translations warm up (the pages' code, the engine's connection, the history's
// first writes); the figures count from their end.
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {startMockEngine} from '../../tests/e2e/lib/mock_engine.mjs';
import {numberOption, processTree, pssKiB, residentByProcess} from '../lib/measure.mjs';

const TRANSLATIONS = numberOption('--translations', 2000);
const EVERY = numberOption('--every', 250);
const WARM_UP = 100;
const IDLE_MS = numberOption('--idle-ms', 30000);
// ui: through the translate view, as a user does; bridge: the page's call alone, nothing drawn.
const VIA = process.argv.includes('--bridge') ? 'bridge' : 'ui';
const BRIDGE_SETTINGS = {engine: 'google', sourceLang: 'auto', targetLang: 'zh-CN', deeplKey: '', openaiKey: '',
  openaiBase: '', openaiModel: '', profile: 'general', glossary: []};

// Evaluated in the main page: translations [from, to) one after the other, each waited for
// until its answer is drawn. A short paragraph, different each time, as a user pastes them.
const translateRun = (from, to) => `(async () => {
  const source = document.getElementById('source-text');
  const go = document.getElementById('btn-go');
  const output = document.getElementById('output');
  const drawn = (text) => new Promise((resolve, reject) => {
    const started = Date.now();
    const check = () => {
      if (output.textContent.includes(text)) return resolve();
      if (Date.now() - started > 20000) {
        return reject(new Error('no answer for ' + text + ': ' + document.getElementById('status').textContent));
      }
      setTimeout(check, 1);
    };
    check();
  });
  for (let i = ${from}; i < ${to}; ++i) {
    const text = 'Soak paragraph ' + i + ': the quick brown fox jumps over the lazy dog, ' +
        'x'.repeat(i % 97) + ' and the translation of this sentence is written to the history.';
    if (${JSON.stringify(VIA)} === 'bridge') {
      await window.quorlin.netTranslate(text, ${JSON.stringify(BRIDGE_SETTINGS)});
      continue;
    }
    source.value = text;
    source.dispatchEvent(new Event('input'));
    go.click();
    await drawn(text);
  }
  return {history: JSON.parse(localStorage.getItem('ql_history') || '[]').length,
    nodes: document.getElementsByTagName('*').length};
})()`;

function memory(app) {
  const pids = processTree(app.pid);
  const processes = residentByProcess(pids);
  const sum = (pick) => processes.filter(pick).reduce((total, p) => total + p.rssKiB, 0);
  const mib = (kib) => kib / 1024;
  return {
    tree: mib(sum(() => true)),
    main: mib(sum((p) => p.pid === app.pid)),
    web: mib(sum((p) => /WebKitWebProces/.test(p.name))),
    network: mib(sum((p) => /WebKitNetworkPr/.test(p.name))),
    pss: mib(pssKiB(pids)),
  };
}

const row = (label, m, extra = '') =>
  console.log(`${label.padEnd(14)} tree ${m.tree.toFixed(1).padStart(6)} MiB (PSS ${m.pss.toFixed(1)}) · ` +
      `main ${m.main.toFixed(1)} · web ${m.web.toFixed(1)} · network ${m.network.toFixed(1)}${extra}`);

const closers = [];
const engine = await startMockEngine((close) => closers.push(close));
const session = await Session.start();
try {
  const app = AppProcess.start(session, {env: engine.env});
  await app.ready();
  await waitFor('the page start', () => app.eval('main', 'window.__qlAppReady === true'), 30000);
  await app.eval('main', "(document.querySelector('[data-engine=\"google\"]').click(), true)");
  row('start', memory(app));
  await app.eval('main', translateRun(0, WARM_UP), 120000);
  const base = memory(app);
  row('0 (warm)', base);
  const started = Date.now();
  let last = base;
  for (let done = 0; done < TRANSLATIONS; done += EVERY) {
    const to = Math.min(done + EVERY, TRANSLATIONS);
    const page = await app.eval('main', translateRun(WARM_UP + done, WARM_UP + to), 600000);
    last = memory(app);
    row(String(to), last, ` · history ${page.history}, elements ${page.nodes}`);
  }
  const seconds = (Date.now() - started) / 1000;
  console.log(`${TRANSLATIONS} translations in ${seconds.toFixed(0)} s ` +
      `(${(TRANSLATIONS / seconds).toFixed(1)} a second); ${engine.requests.length} engine requests`);
  console.log(`growth after warm-up: tree ${(last.tree - base.tree).toFixed(1)} MiB, ` +
      `main ${(last.main - base.main).toFixed(1)}, web ${(last.web - base.web).toFixed(1)}, ` +
      `network ${(last.network - base.network).toFixed(1)}`);
  await new Promise((r) => setTimeout(r, IDLE_MS));
  row(`idle ${IDLE_MS / 1000} s`, memory(app));
} finally {
  await session.stop();
  for (const close of closers) close();
}
