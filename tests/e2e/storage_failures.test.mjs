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
import {waitFor} from './lib/session.mjs';
import {filesUnder} from './lib/files.mjs';
import {holdersOf} from './lib/processes.mjs';
import {translateInMain} from './lib/main_translate.mjs';
import {skip, startSession, fill} from './lib/full_disk.mjs';

const status = (app) => app.eval('main', "document.getElementById('status').textContent");

const translate = translateInMain;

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

  assert.equal(await translate(app, "'second'"), '翻译完成，但未能存入历史：磁盘空间不足，请清理磁盘后再试');
  assert.match(s.session.debugLog(), /web storage: .* takes no write: No space left on device/);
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

  await s.remount(data, 'ro');
  app = await s.start('read-only');
  assert.equal(await status(app), '本次的更改不会保存：存储所在的磁盘只能读取、不能写入，请检查它是否以只读方式挂载');
  assert.match(await translate(app, "'lost'"), /^翻译完成，但未能存入历史：存储所在的磁盘只能读取/);
  assert.match(await saveSettings(app, ''), /^未能保存：存储所在的磁盘只能读取/);
  await app.stop();

  await s.remount(data, 'rw');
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
  assert.equal(await favourite(app), '收藏失败：本地存储已满（约 5 MB 上限），可取消一些收藏或清空历史后再试');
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
  await s.remount(config, 'ro');
  let app = await s.start('read-only-config');
  assert.equal(await saveSettings(app, 'deepl-key-1'),
      `密钥无法在本机保存：没有可用的密钥环，密钥文件 ${keyFile(s.session)} 也无法创建（原因见调试日志 ${s.session.debugLogPath}）；` +
      '请确认该文件夹可以写入、磁盘有空间，或解锁系统密钥环后重启程序；其余设置已保存');
  assert.match(s.session.debugLog(), new RegExp(`secrets: create ${join(config, 'com.quorlin.desktop')}: Read-only file system`));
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

// A storage file with settings (a sealed DeepL key among them), 20 long history entries and a
// favourite, all of it in the database file itself, as a clean end leaves it, once nothing
// holds it any more: the program has ended, and WebKit's storage process, which may hold the
// files a moment longer, has let go of them.
async function storedFile(s) {
  const app = await s.start('first');
  assert.equal(await saveSettings(app, 'deepl-key-kept'), '✓ 已保存');
  for (let i = 0; i < 20; i++) assert.equal(await translate(app, `'entry ${i} ' + 'z'.repeat(1500)`), '完成');
  assert.equal(await favourite(app), '已收藏');
  await app.stop();
  const data = join(s.session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');
  const [file] = filesUnder(data).filter((path) => path.endsWith('.localstorage'));
  assert.ok(file, filesUnder(data).join('\n'));
  const journals = [file, `${file}-wal`, `${file}-shm`];
  await waitFor('the storage files to be let go of', () => holdersOf(journals).length === 0, 20000, 50);
  // The file can still be locked a moment after no process lists it open (seen once on a
  // loaded machine): the checkpoint waits up to 10 s for the lock.
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', file, 'PRAGMA wal_checkpoint(TRUNCATE);'], {stdio: 'pipe'});
  return {data, file};
}

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const storedFavourites = (app) => app.eval('main', "(JSON.parse(localStorage.getItem('ql_favs')) || []).length");

// Restarts on the damaged file: one dated copy of it as it was, and the page's notice.
async function startOnDamage(s, data, damaged) {
  const app = await s.start('second');
  const copies = filesUnder(data).filter((path) => /\.localstorage\.damaged-\d{8}-\d{6}$/.test(path));
  assert.equal(copies.length, 1, filesUnder(data).join('\n'));
  assert.ok(readFileSync(copies[0]).equals(damaged), 'the copy is the file as it was');
  return {app, copy: copies[0], notice: await status(app)};
}

test('a damaged index page: the file is kept aside, every record comes back and the page says so', {skip}, async (t) => {
  const s = await startSession(t);
  const {data, file} = await storedFile(s);
  // The key index's root page overwritten: every row still reads, SQLite's check does not pass.
  const page = Number(execFileSync('sqlite3', [file, "SELECT rootpage FROM sqlite_master WHERE type = 'index'"]).toString());
  const pageSize = Number(execFileSync('sqlite3', [file, 'PRAGMA page_size']).toString());
  const bytes = readFileSync(file);
  bytes.fill(0x5a, (page - 1) * pageSize, page * pageSize);
  writeFileSync(file, bytes);
  assert.ok(Number(execFileSync('sqlite3', [file, 'SELECT count(*) FROM ItemTable NOT INDEXED']).toString()) > 0);

  const {app, copy, notice} = await startOnDamage(s, data, bytes);
  assert.match(notice, new RegExp(`^已保存的数据已损坏，原文件已另存为 ${escaped(copy)}。已恢复：设置、历史记录、收藏、其他 \\d+ 项$`));
  assert.equal((await storedSources(app)).length, 20);
  assert.equal(await storedFavourites(app), 1);
  assert.equal(await storedDeepl(app), 'deepl-key-kept');
  await s.session.screenshot('storage-damaged-index');
});

test('a damaged storage file is kept under a dated name and the page says where', {skip}, async (t) => {
  const s = await startSession(t);
  const {data, file} = await storedFile(s);
  truncateSync(file, Math.floor(statSync(file).size / 2));
  const damaged = readFileSync(file);

  const {app, copy, notice} = await startOnDamage(s, data, damaged);
  // The settings went in first and sit on the first pages: they come back whole, sealed key
  // and all; what lay in the half cut off is named where the file still names it.
  assert.match(notice, new RegExp(`^已保存的数据已损坏，原文件已另存为 ${escaped(copy)}。已恢复：设置[^；]*(；未能恢复：.+)?，另有部分内容无法读取$`));
  assert.equal(await storedDeepl(app), 'deepl-key-kept');
  await s.session.screenshot('storage-damaged-file');
  // Said once: a reload of the page does not say it again.
  // The old document is marked, so the wait sees the reloaded page, not the one before it.
  await app.eval('main', '(window.__beforeReload = true, location.reload(), true)').catch(() => {});
  await waitFor('the page after its reload', () =>
    app.eval('main', 'window.__qlAppReady === true && !window.__beforeReload').catch(() => false));
  assert.equal(await status(app), '');
  assert.ok(existsSync(copy));
});
