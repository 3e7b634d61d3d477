// The origin's web storage holds about 5 MB, counted in UTF-16 bytes. A history that meets
// that limit (here an old history beside long favourites, written by the test as an earlier
// build would have left them) is a rolling record: a new translation takes the place of the
// oldest entries, the page says so the first time, and what it kept is on disk after a restart.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {translateInMain} from './lib/main_translate.mjs';
import {onDisk} from './lib/storage_file.mjs';

const OLD_ENTRIES = 150;
const TEXT_CHARS = 1900;

async function start(session, engine, name) {
  const app = AppProcess.start(session, {name, env: engine.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return app;
}

const translate = translateInMain;

// The old history (entries within the history's bound, so only dropping makes room), then
// favourites as long as the quota takes beside it: what is left is less than one entry.
const fillStorage = (app) => app.eval('main', `(() => {
  const history = [];
  for (let i = 0; i < ${OLD_ENTRIES}; i++) {
    history.push({src: 'old ' + i + ' ' + 'o'.repeat(${TEXT_CHARS}), dst: '旧'.repeat(${TEXT_CHARS}), engine: 'e',
      to: 'zh-CN', time: 1000000 - i});
  }
  localStorage.setItem('ql_history', JSON.stringify(history));
  const put = (n) => {
    try {
      localStorage.setItem('ql_favs', JSON.stringify([{src: 'f', dst: 'y'.repeat(n), engine: 'e', to: 'en', time: 1}]));
      return true;
    } catch (e) {
      return false;
    }
  };
  let low = 0;
  let high = 6000000;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (put(middle)) low = middle;
    else high = middle - 1;
  }
  put(low);
  return low;
})()`);

const storedHistory = (app) => app.eval('main',
    "JSON.stringify((JSON.parse(localStorage.getItem('ql_history')) || []).map((e) => e.src.slice(0, 12)))").then(JSON.parse);

test('a history at the storage limit takes a new entry in place of its oldest and says so once', async (t) => {
  const session = await Session.start({busServices: {}});
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  let app = await start(session, engine, 'full');
  await fillStorage(app);
  // Right at the quota, WebKit's network process can refuse the last write the page took
  // (another page's small write came first there), and the page then goes back to the
  // process's value: what counts is what the page and the file agree on.
  const favouriteChars = await waitFor('the page and the storage file to agree on the favourites', async () => {
    const inPage = await app.eval('main', "JSON.parse(localStorage.getItem('ql_favs'))[0].dst.length");
    const inFile = onDisk(session, 'ql_favs');
    return inFile && inFile[0].dst.length === inPage && inPage;
  });
  assert.ok(favouriteChars > 1000000, `the favourites take the rest: ${favouriteChars}`);
  // Nothing more goes in as things stand.
  assert.equal(await app.eval('main', `(() => {
    try {
      localStorage.setItem('probe', 'p'.repeat(2000));
      localStorage.removeItem('probe');
      return 'taken';
    } catch (e) {
      return e.name;
    }
  })()`), 'QuotaExceededError');

  const status = await translate(app, `'new 1 ' + 'n'.repeat(${TEXT_CHARS})`);
  assert.match(status,
      /^完成；本地存储已满（约 5 MB 上限），已删去最早的 \d+ 条历史记录；之后新记录会替换最早的记录$/);
  await session.screenshot('storage-limit-room-made');
  const dropped = Number(/已删去最早的 (\d+) 条/.exec(status)[1]);
  assert.ok(dropped >= 1 && dropped <= 3, `as few as it must: ${dropped}`);

  assert.equal(await translate(app, `'new 2 ' + 'n'.repeat(${TEXT_CHARS})`), '完成', 'said once');
  const kept = await storedHistory(app);
  assert.deepEqual(kept.slice(0, 3), ['new 2 nnnnnn', 'new 1 nnnnnn', 'old 0 oooooo']);
  assert.ok(kept.length >= OLD_ENTRIES + 2 - 2 * 3 && kept.length <= OLD_ENTRIES, String(kept.length));
  assert.equal(kept.at(-1), `old ${kept.length - 3} `.padEnd(12, 'o'), 'the oldest went, in order');
  assert.equal(await app.eval('main', "JSON.parse(localStorage.getItem('ql_favs'))[0].dst.length"), favouriteChars,
      'the favourites stay as they were');
  await app.stop();

  app = await start(session, engine, 'after');
  assert.deepEqual(await storedHistory(app), kept, 'on disk as the page said');
  assert.equal(await app.eval('main', "document.querySelectorAll('#history-list .record').length || (switchView('history'), document.querySelectorAll('#history-list .record').length)"),
      kept.length);
});
