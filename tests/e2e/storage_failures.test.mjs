// Saves that keep nothing are never reported as saved. Each test gives the real program a home
// whose storage refuses: a full file system under XDG_DATA_HOME, a read-only one, the web
// storage's quota, a config folder that takes no key file, an empty key file, a damaged storage
// file. The file systems are small tmpfs mounts the test makes (it runs as root) and always
// unmounts. No Secret Service runs on these sessions' buses, so the key file is the only key,
// whether or not the machine has gnome-keyring.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {filesUnder, fill} from './lib/files.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';

const canMount = (() => {
  try {
    return process.getuid() === 0;
  } catch (e) {
    return false;
  }
})();
const skip = !canMount && 'mounting a tmpfs needs root';

// A session whose folders may be tmpfs mounts; everything the test started ends, and every
// mount goes, whatever way the test ends.
async function startSession(t) {
  const session = await Session.start({busServices: {}});
  const mounts = [];
  t.after(async () => {
    for (const app of session.apps || []) await app.stop();
    for (const dir of mounts.reverse()) {
      try {
        execFileSync('umount', [dir]);
      } catch (e) {
        execFileSync('umount', ['-l', dir]);
      }
    }
    await session.stop();
  });
  const engine = await startMockEngine((close) => t.after(close));
  return {
    session,
    mount(dir, size) {
      mkdirSync(dir, {recursive: true});
      execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', dir]);
      mounts.push(dir);
    },
    remount: (dir, how) => execFileSync('mount', ['-o', `remount,${how}`, dir]),
    async start(name) {
      const app = AppProcess.start(session, {name, env: engine.env});
      await app.ready();
      await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
      return app;
    },
  };
}

const status = (app) => app.eval('main', "document.getElementById('status').textContent");

// Translates the text (an expression of the page's) and gives the status line once done.
async function translate(app, textExpression) {
  await app.eval('main', `(() => {
    document.getElementById('status').textContent = '';
    const source = document.getElementById('source-text');
    source.value = ${textExpression};
    source.dispatchEvent(new Event('input'));
    document.getElementById('btn-go').click();
    return true;
  })()`);
  return waitFor('the translation to end', async () => {
    const [text, busy] = await app.eval('main',
        "[document.getElementById('status').textContent, document.getElementById('btn-go').disabled]");
    return !busy && text !== '' && text !== '翻译中…' && text;
  }, 60000);
}

async function favourite(app) {
  await app.eval('main', "(document.getElementById('status').textContent = '', document.getElementById('btn-fav').click(), true)");
  return waitFor('the favourite to answer', async () => status(app));
}

async function saveSettings(app, deeplKey) {
  await app.eval('main', `(() => {
    document.getElementById('save-tip').textContent = '';
    document.getElementById('set-deepl-key').value = ${JSON.stringify(deeplKey)};
    document.getElementById('btn-save-settings').click();
    return true;
  })()`);
  return waitFor('the save to answer', async () => {
    const tip = await app.eval('main', "document.getElementById('save-tip').textContent");
    return tip !== '' && tip !== '正在保存…' && tip;
  });
}

const storedSources = (app) => app.eval('main',
    "JSON.stringify((JSON.parse(localStorage.getItem('ql_history')) || []).map((e) => e.src))").then(JSON.parse);

test('a full file system: no translation, favourite or setting says it was saved; the next write goes in', {skip}, async (t) => {
  const s = await startSession(t);
  const data = s.session.env.XDG_DATA_HOME;
  s.mount(data, '8m');
  let app = await s.start('before');
  assert.equal(await translate(app, "'first'"), '完成');
  const filler = fill(data);

  assert.match(await translate(app, "'second'"), /^翻译完成，但未能存入历史：磁盘空间不足（No space left on device）$/);
  assert.match(await favourite(app), /^收藏失败：磁盘空间不足/);
  assert.match(await saveSettings(app, ''), /^未能保存：磁盘空间不足/);
  assert.deepEqual(await app.eval('main', "JSON.stringify(QuorlinMain.app.history.items.map((e) => e.src))").then(JSON.parse),
      ['first'], 'nothing unstored in memory');
  assert.equal(await app.eval('main', 'QuorlinMain.app.favs.items.length'), 0);
  await s.session.screenshot('storage-full-disk');

  rmSync(filler);
  assert.equal(await translate(app, "'third'"), '完成', 'the next write tries again');
  await app.stop();
  app = await s.start('after');
  assert.deepEqual(await storedSources(app), ['third', 'first']);
});

test('a read-only file system: the page says so at start, and no write claims success', {skip}, async (t) => {
  const s = await startSession(t);
  const data = s.session.env.XDG_DATA_HOME;
  s.mount(data, '8m');
  let app = await s.start('writable');
  assert.equal(await translate(app, "'kept'"), '完成');
  await app.stop();

  s.remount(data, 'ro');
  app = await s.start('read-only');
  assert.match(await status(app), /^已保存的数据暂时无法读写：存储所在的文件系统只读（Read-only file system）/);
  assert.match(await translate(app, "'lost'"), /^翻译完成，但未能存入历史：存储所在的文件系统只读/);
  assert.match(await saveSettings(app, ''), /^未能保存：存储所在的文件系统只读/);
  await app.stop();

  s.remount(data, 'rw');
  app = await s.start('writable-again');
  assert.deepEqual(await storedSources(app), ['kept']);
});

// The origin's storage holds about 5 MB. Very long translations are kept cut, so later ones
// still go in; a favourite that does not fit is refused, and short ones still go in.
test('the storage quota: long texts are kept cut, a favourite that does not fit is refused', {skip}, async (t) => {
  const s = await startSession(t);
  let app = await s.start('quota');
  for (let i = 0; i < 10; i++) assert.equal(await translate(app, `'${i}' + 'x'.repeat(150000)`), '完成', `long ${i}`);
  const cut = await app.eval('main', "document.querySelector('#history-list .record-meta')?.textContent || (renderHistory(), switchView('history'), document.querySelector('#history-list .record-meta').textContent)");
  assert.match(cut, /文本过长，历史中只保留了前 2000 字/);

  // What else the origin holds leaves room for little more: the largest filler the quota
  // takes, less room for a few short entries.
  await app.eval('main', `(() => {
    for (let n = 5300000; n > 0; n -= 20000) {
      try {
        localStorage.setItem('filler', 'f'.repeat(n));
        localStorage.setItem('filler', 'f'.repeat(n - 60000));
        return n;
      } catch (e) {
        // past the quota: try less
      }
    }
    return 0;
  })()`);
  assert.equal(await translate(app, "'y'.repeat(150000)"), '完成');
  assert.match(await favourite(app), /^收藏失败：本地存储已满（约 5 MB 上限）$/);
  assert.equal(await app.eval('main', 'QuorlinMain.app.favs.items.length'), 0);
  assert.equal(await translate(app, "'short'"), '完成');
  assert.equal(await favourite(app), '已收藏');
  await app.stop();
  app = await s.start('quota-after');
  const sources = await storedSources(app);
  assert.equal(sources.length, 12);
  assert.equal(sources[0], 'short');
  assert.equal(await app.eval('main', "JSON.parse(localStorage.getItem('ql_favs'))[0].src"), 'short');
});

const keyFile = (session) => join(session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop', 'secret.key');
const storedDeepl = (app) => app.eval('main', "document.getElementById('set-deepl-key').value");

test('a key saved where no key can be kept says so and why; the rest is stored', {skip}, async (t) => {
  const s = await startSession(t);
  const config = s.session.env.XDG_CONFIG_HOME;
  s.mount(config, '1m');
  s.remount(config, 'ro');
  let app = await s.start('read-only-config');
  assert.equal(await saveSettings(app, 'deepl-key-1'),
      `密钥无法在本机保存：没有可用的密钥环，密钥文件也无法创建（create ${join(config, 'com.quorlin.desktop')}: Read-only file system）；其余设置已保存`);
  await app.stop();
  app = await s.start('read-only-config-again');
  assert.equal(await storedDeepl(app), '');
});

test('an empty key file left by a start cut short is replaced, and a key saved then is kept', {skip}, async (t) => {
  const s = await startSession(t);
  mkdirSync(join(s.session.env.XDG_CONFIG_HOME, 'com.quorlin.desktop'), {recursive: true, mode: 0o700});
  writeFileSync(keyFile(s.session), '', {mode: 0o600});
  let app = await s.start('empty-key');
  assert.equal(await saveSettings(app, 'deepl-key-2'), '✓ 已保存');
  assert.equal(statSync(keyFile(s.session)).size, 45, 'a key was written');
  await app.stop();
  app = await s.start('empty-key-again');
  assert.equal(await storedDeepl(app), 'deepl-key-2');
});

test('a damaged storage file is kept under a dated name and the page says where', {skip}, async (t) => {
  const s = await startSession(t);
  let app = await s.start('first');
  for (let i = 0; i < 20; i++) assert.equal(await translate(app, `'entry ${i} ' + 'z'.repeat(1500)`), '完成');
  await app.stop();
  const data = join(s.session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');
  const [file] = filesUnder(data).filter((path) => path.endsWith('.localstorage'));
  assert.ok(file, filesUnder(data).join('\n'));
  // All of it in the database file itself, as a clean end leaves it; then the file is cut.
  // WebKit's storage process may hold the file a moment after the program ended.
  await waitFor('the storage file free to checkpoint', () => {
    try {
      execFileSync('sqlite3', [file, 'PRAGMA wal_checkpoint(TRUNCATE);'], {stdio: 'pipe'});
      return true;
    } catch (e) {
      return false;
    }
  });
  truncateSync(file, Math.floor(statSync(file).size / 2));
  const damaged = readFileSync(file);

  app = await s.start('second');
  const copies = filesUnder(data).filter((path) => /\.localstorage\.damaged-\d{8}-\d{6}$/.test(path));
  assert.equal(copies.length, 1, filesUnder(data).join('\n'));
  assert.ok(readFileSync(copies[0]).equals(damaged), 'the copy is the file as it was');
  assert.equal(await status(app), `已保存的数据无法读取，已另存为 ${copies[0]}`);
  await s.session.screenshot('storage-damaged-file');
  // Said once: a reload of the page does not say it again.
  // The old document is marked, so the wait sees the reloaded page, not the one before it.
  await app.eval('main', '(window.__beforeReload = true, location.reload(), true)').catch(() => {});
  await waitFor('the page after its reload', () =>
    app.eval('main', 'window.__qlAppReady === true && !window.__beforeReload').catch(() => false));
  assert.equal(await status(app), '');
  assert.ok(existsSync(copies[0]));
});
