// What a page answered as saved is in the storage file after a restart, or the page said it
// was not kept. WebKit writes a page's storage to its file about half a second after the
// page stored it, from its network process: the tests end that process (kill -9, as the
// kernel's out-of-memory killer would) or fill the disk in that half second. The full disk is
// a small tmpfs mount the test makes (it runs as root) and always unmounts.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, readFileSync, rmSync} from 'node:fs';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {fill} from './lib/files.mjs';
import {onDisk} from './lib/storage_file.mjs';
import {processTree} from './lib/processes.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';

const isRoot = (() => {
  try {
    return process.getuid() === 0;
  } catch (e) {
    return false;
  }
})();

const json = (value) => JSON.stringify(value);
// Ends WebKit's network process (kernel's command names keep 15 characters) at once.
function killNetworkProcess(app) {
  const comm = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch (e) {
      return '';
    }
  };
  const helpers = processTree(app.pid).filter((pid) => comm(pid) === 'WebKitNetworkPr');
  for (const pid of helpers) process.kill(pid, 'SIGKILL');
  return helpers.length;
}

async function startApp(session, env, name, labels = ['main']) {
  const app = AppProcess.start(session, {env, name});
  for (const label of labels) {
    await app.ready(label, 60000);
    await waitFor(`${label} to finish its start`, () => app.eval(label, 'window.__qlAppReady === true'), 60000);
  }
  return app;
}

const status = (app) => app.eval('main', "document.getElementById('status').textContent");

// Starts the page's action, and once the page's storage holds its write (the write is made;
// WebKit has not written its file yet), runs `then` at once; gives the page's answer.
async function actThen(app, label, action, stored, then) {
  await app.eval(label, action);
  await waitFor('the write in the page storage', () => app.eval(label, stored), 30000, 5);
  then();
}

async function translate(app, text, then) {
  await actThen(app, 'main', `(document.getElementById('status').textContent = '',
      document.getElementById('source-text').value = ${json(text)}, doTranslate(), true)`,
  `(JSON.parse(localStorage.getItem('ql_history')) || []).some((e) => e.src === ${json(text)})`, then);
  return waitFor('the translation to answer', async () => {
    const [said, busy] = await app.eval('main',
        "[document.getElementById('status').textContent, document.getElementById('btn-go').disabled]");
    return !busy && said !== '' && said !== '翻译中…' && said;
  }, 60000);
}

test('WebKit\'s network process ended right after a translation, a favourite and a ball-size change: each answered write is kept', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const {env} = await startMockEngine((close) => t.after(close));
  let app = await startApp(session, env, 'first', ['main', 'float']);
  t.after(() => app.stop());
  const killed = [];  // the keys whose write the ended process took down with it
  const killBefore = (key, landed) => () => {
    assert.ok(killNetworkProcess(app) > 0, 'a network process runs');
    if (!landed(onDisk(session, key))) killed.push(key);
  };

  assert.equal(await translate(app, 'kept through the end', killBefore('ql_history',
      (list) => (list || []).some((e) => e.src === 'kept through the end'))), '完成');

  await actThen(app, 'main', "(document.getElementById('status').textContent = '', document.getElementById('btn-fav').click(), true)",
      "(JSON.parse(localStorage.getItem('ql_favs')) || []).length === 1",
      killBefore('ql_favs', (list) => (list || []).length === 1));
  const favSaid = await waitFor('the favourite to answer', () => status(app));
  assert.match(favSaid, /^(已收藏|收藏失败：.+)$/);

  await actThen(app, 'float', `(() => {
    const slider = document.getElementById('set-ball-size');
    slider.value = '132';
    slider.dispatchEvent(new Event('input'));
    return true;
  })()`, "(JSON.parse(localStorage.getItem('ql_settings')) || {}).ballSize === 132",
  killBefore('ql_settings', (s) => !!s && s.ballSize === 132));
  // The float page answers a ball size only when it was not kept.
  await waitFor('the ball size on disk or said not kept', async () =>
    (onDisk(session, 'ql_settings') || {}).ballSize === 132 ||
    /^设置未能保存：/.test(await app.eval('float', "document.getElementById('status').textContent")));
  await session.screenshot('durability-after-kills');

  // What each page shows is what is stored.
  assert.deepEqual(await app.eval('main', 'QuorlinMain.app.history.items.map((e) => e.src)'), ['kept through the end']);
  assert.equal(await app.eval('main', 'QuorlinMain.app.favs.items.length'), favSaid === '已收藏' ? 1 : 0);
  await app.stop();

  app = await startApp(session, env, 'second', ['main', 'float']);
  assert.deepEqual(await app.eval('main', "JSON.parse(localStorage.getItem('ql_history')).map((e) => e.src)"),
      ['kept through the end']);
  if (favSaid === '已收藏') {
    assert.deepEqual(await app.eval('main', "JSON.parse(localStorage.getItem('ql_favs')).map((e) => e.src)"),
        ['kept through the end']);
  }
  assert.equal(await app.eval('float', 'window.ballSize'), 132);
  // Each write the ended process dropped was found and written again, and the log says so.
  const log = readFileSync(session.debugLogPath, 'utf8');
  for (const key of killed) {
    assert.match(log, new RegExp(`web storage: the write of ${key} ended with WebKit's network process before it reached the disk; written again`), key);
  }
});

test('a disk filled by another program right after the check let a translation through: kept, or said not kept', {skip: !isRoot && 'mounting a tmpfs needs root'}, async (t) => {
  const session = await Session.start({windowManager: false, busServices: {}});
  const data = session.env.XDG_DATA_HOME;
  mkdirSync(data, {recursive: true});
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m,mode=0700', 'tmpfs', data]);
  let app = null;
  t.after(async () => {
    if (app) await app.stop();
    try {
      execFileSync('umount', [data]);
    } catch (e) {
      execFileSync('umount', ['-l', data]);
    }
    await session.stop();
  });
  const {env} = await startMockEngine((close) => t.after(close));
  app = await startApp(session, env, 'before');
  assert.equal(await translate(app, 'first', () => {}), '完成');

  let filler = null;
  const said = await translate(app, 'second', () => { filler = fill(data); });
  assert.match(said, /^(完成|翻译完成，但未能存入历史：磁盘空间不足.*)$/);
  const kept = said === '完成';
  assert.deepEqual(await app.eval('main', 'QuorlinMain.app.history.items.map((e) => e.src)'),
      kept ? ['second', 'first'] : ['first'], 'the page shows what is stored');
  await session.screenshot('durability-disk-filled');

  // Ended before any later write of the list could carry the entry to the disk.
  await app.stop();
  rmSync(filler);
  app = await startApp(session, env, 'after');
  assert.deepEqual(await app.eval('main', "JSON.parse(localStorage.getItem('ql_history')).map((e) => e.src)"),
      kept ? ['second', 'first'] : ['first']);
  assert.equal(await translate(app, 'third', () => {}), '完成', 'the next write goes in');
});
