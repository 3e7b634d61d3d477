import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {randomBytes} from 'node:crypto';
import {gcm} from '@noble/ciphers/aes.js';

const require = createRequire(import.meta.url);
const {createStore, createSealer, SEALED_PREFIX, textDigest, LANDING} = require('../../ui/store.js');

function memoryStorage() {
  const map = new Map();
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
  };
}

const keyA = randomBytes(32).toString('base64');
const keyB = randomBytes(32).toString('base64');
const random = (n) => new Uint8Array(randomBytes(n));
const desktopStore = (storage, key = keyA) =>
  createStore({storage, desktop: true, sealer: createSealer(key, gcm, random)});

test('read gives the fallback for absent, unparsable and falsy values', () => {
  const storage = memoryStorage();
  const store = createStore({storage, desktop: false, sealer: null});
  const fallback = {engine: 'google'};
  assert.equal(store.read('ql_settings', fallback), fallback, 'absent');
  for (const text of ['null', '0', 'false', '""', '{bad json', 'undefined']) {
    storage.setItem('ql_settings', text);
    assert.equal(store.read('ql_settings', fallback), fallback, text);
  }
  storage.setItem('ql_settings', '{"engine":"deepl"}');
  assert.deepEqual(store.read('ql_settings', fallback), {engine: 'deepl'});
  store.write('ql_history', [{src: 'a'}]);
  store.write('ql_history', [{src: 'b'}]);
  assert.equal(storage.getItem('ql_history'), '[{"src":"b"}]', 'write replaces the whole value');
});

test('secrets are sealed at rest and open again on read', () => {
  const storage = memoryStorage();
  const store = desktopStore(storage);
  store.write('ql_settings', {deeplKey: 'key-with-blank ', openaiKey: 'sk-secret', targetLang: 'en'});
  store.write('ql_auth', {token: 'tok-123', encKey: 'enc-456', email: 'a@b.c'});
  const raw = [...storage.map.values()].join('\n');
  for (const secret of ['key-with-blank', 'sk-secret', 'tok-123', 'enc-456']) {
    assert.ok(!raw.includes(secret), `${secret} not stored in clear`);
  }
  assert.ok(raw.includes('a@b.c') && raw.includes('"targetLang":"en"'), 'other members stay readable');
  assert.ok(JSON.parse(storage.getItem('ql_settings')).deeplKey.startsWith(SEALED_PREFIX));
  assert.deepEqual(store.read('ql_settings', null), {deeplKey: 'key-with-blank ', openaiKey: 'sk-secret', targetLang: 'en'});
  // A second window with the same key sees the same values.
  assert.deepEqual(desktopStore(storage).read('ql_auth', null), {token: 'tok-123', encKey: 'enc-456', email: 'a@b.c'});
  // Empty secrets stay empty and plain.
  store.write('ql_settings', {deeplKey: '', targetLang: 'fr'});
  assert.deepEqual(JSON.parse(storage.getItem('ql_settings')), {deeplKey: '', targetLang: 'fr'});
});

test('a value that does not open reads as absent and survives unrelated writes', () => {
  const cases = [
    ['tampered', (sealed) => sealed.slice(0, -4) + (sealed.endsWith('AAAA') ? 'BBBB' : 'AAAA')],
    ['another user key', null],
    ['moved to another member', 'move'],
  ];
  for (const [name, change] of cases) {
    const storage = memoryStorage();
    desktopStore(storage).write('ql_settings', {deeplKey: 'deepl-key', openaiKey: 'openai-key', targetLang: 'en'});
    const record = JSON.parse(storage.getItem('ql_settings'));
    let reader = desktopStore(storage);
    if (typeof change === 'function') record.deeplKey = change(record.deeplKey);
    if (change === 'move') record.deeplKey = record.openaiKey;
    if (change === null) reader = desktopStore(storage, keyB);
    storage.setItem('ql_settings', JSON.stringify(record));
    const unreadable = record.deeplKey;

    const read = reader.read('ql_settings', null);
    assert.equal(read.deeplKey, undefined, name);
    assert.equal(read.targetLang, 'en', name);
    reader.write('ql_settings', {...read, targetLang: 'ja'});
    const after = JSON.parse(storage.getItem('ql_settings'));
    assert.equal(after.deeplKey, unreadable, `${name}: kept by an unrelated write`);
    assert.equal(after.targetLang, 'ja');
    reader.write('ql_settings', {...read, deeplKey: 'typed-again'});
    assert.equal(reader.read('ql_settings', null).deeplKey, 'typed-again', `${name}: a new value replaces it`);
  }
});

test('on the desktop without a key, secrets are kept out of storage and the writer learns why', () => {
  const storage = memoryStorage();
  const reason = '没有可用的密钥环，密钥文件也无法创建（create /x/secret.key: Read-only file system）';
  const store = createStore({storage, desktop: true, sealer: null, noKeyReason: reason});
  assert.throws(() => store.write('ql_settings', {deeplKey: 'deepl-key', targetLang: 'en'}),
      {name: 'StorageRefused', message: '密钥无法在本机保存：' + reason, members: ['deeplKey'], storedRest: true});
  assert.deepEqual(JSON.parse(storage.getItem('ql_settings')), {targetLang: 'en'});
  // Without a secret in it, the same record stores without complaint.
  store.write('ql_settings', {deeplKey: '', targetLang: 'ja'});
  assert.deepEqual(JSON.parse(storage.getItem('ql_settings')), {deeplKey: '', targetLang: 'ja'});
  // A value stored in clear by an older version still reads.
  storage.setItem('ql_auth', '{"token":"old-plain","email":"x"}');
  assert.equal(store.read('ql_auth', null).token, 'old-plain');
  assert.equal(createSealer('short', gcm, random), null, 'a malformed key gives no sealer');
});

// A home used by three runs: with the keyring (key A), without it (a new key file, key B), and
// with both again. What any run sealed opens in each later run that reaches its key; a value
// out of reach reads as absent, says it is locked, and only a newly typed value replaces it.
test('values sealed in any run open in every later run that reaches their key', () => {
  const storage = memoryStorage();
  const run = (seal, ...open) => createStore({storage, desktop: true, sealer: createSealer(seal, gcm, random, open)});

  const first = run(keyA);
  first.write('ql_settings', {deeplKey: 'deepl-run-1', targetLang: 'en'});
  assert.deepEqual(first.locked('ql_settings'), []);

  const second = run(keyB);
  assert.equal(second.read('ql_settings', null).deeplKey, undefined);
  assert.deepEqual(second.locked('ql_settings'), ['deeplKey']);
  const sealedInRun1 = JSON.parse(storage.getItem('ql_settings')).deeplKey;
  second.write('ql_settings', {...second.read('ql_settings', null), deeplKey: '', targetLang: 'ja'});
  assert.equal(JSON.parse(storage.getItem('ql_settings')).deeplKey, sealedInRun1, 'Save with the field left empty keeps it');
  assert.equal(run(keyB, keyA).read('ql_settings', null).deeplKey, 'deepl-run-1', 'still opens where key A is reached');

  second.write('ql_settings', {...second.read('ql_settings', null), deeplKey: 'deepl-run-2'});
  assert.deepEqual(second.locked('ql_settings'), []);
  const third = run(keyB, keyA);
  assert.deepEqual(third.read('ql_settings', null), {deeplKey: 'deepl-run-2', targetLang: 'ja'});

  // A value that opens only under the second key is sealed again under the first on a write.
  run(keyA).write('ql_auth', {token: 'tok'});
  third.write('ql_auth', third.read('ql_auth', null));
  assert.equal(run(keyB).read('ql_auth', null).token, 'tok', 'now under the sealing key');
  assert.deepEqual(run(keyA).locked('ql_auth'), ['token']);
});

test('locked lists only secret members that hold a sealed value no key opens', () => {
  const storage = memoryStorage();
  desktopStore(storage, keyB).write('ql_settings', {deeplKey: 'dk', openaiKey: 'ok', targetLang: 'en'});
  const record = JSON.parse(storage.getItem('ql_settings'));
  storage.setItem('ql_settings', JSON.stringify({...record, openaiKey: 'plain-from-an-old-version'}));
  assert.deepEqual(desktopStore(storage).locked('ql_settings'), ['deeplKey']);
  assert.deepEqual(desktopStore(storage, keyB).locked('ql_settings'), []);
  assert.deepEqual(createStore({storage, desktop: true, sealer: null}).locked('ql_settings'), ['deeplKey'], 'no key at all');
  assert.deepEqual(createStore({storage, desktop: false, sealer: null}).locked('ql_settings'), [], 'a browser seals nothing');
  assert.deepEqual(desktopStore(storage).locked('ql_history'), []);
  storage.setItem('ql_auth', '{bad json');
  assert.deepEqual(desktopStore(storage).locked('ql_auth'), []);
  assert.equal(createSealer(keyA, gcm, random, ['short', keyB, null]).open('k', 'm',
      createSealer(keyB, gcm, random).seal('k', 'm', 'x')), 'x', 'malformed extra keys are skipped');
});

test('change sets members on the record as stored now; sealed and locked secrets pass through', async () => {
  const storage = memoryStorage();
  const first = desktopStore(storage);
  first.write('ql_settings', {deeplKey: 'dk', engine: 'deepl', glossary: [{src: 'a', dst: 'b'}]});
  // A key of another run, which this page cannot open, stays as it was.
  const record = JSON.parse(storage.getItem('ql_settings'));
  record.openaiKey = createSealer(keyB, gcm, random).seal('ql_settings', 'openaiKey', 'other-run');
  storage.setItem('ql_settings', JSON.stringify(record));
  const lockedValue = record.openaiKey;

  const other = desktopStore(storage);
  const answered = await other.change('ql_settings', {targetLang: 'ja'});
  assert.equal(answered.deeplKey, 'dk', 'the answer is the record as the page reads it');
  const after = JSON.parse(storage.getItem('ql_settings'));
  assert.equal(after.openaiKey, lockedValue);
  assert.ok(after.deeplKey.startsWith(SEALED_PREFIX) && !JSON.stringify(after).includes('dk'), 'the key stays sealed');
  assert.deepEqual(other.read('ql_settings', null), {deeplKey: 'dk', engine: 'deepl', glossary: [{src: 'a', dst: 'b'}], targetLang: 'ja'});
  // Nothing usable stored: the start record, then the members.
  for (const text of [null, '[1,2]', 'not json', '"text"']) {
    const s = memoryStorage();
    if (text !== null) s.setItem('ql_settings', text);
    assert.deepEqual(await desktopStore(s).change('ql_settings', {engine: 'openai'}, () => ({engine: 'google', targetLang: 'zh-CN'})),
        {engine: 'openai', targetLang: 'zh-CN'}, String(text));
  }
});

test('editList edits the stored list and writes only a changed one; watch hears other pages only', async () => {
  const storage = memoryStorage();
  let writes = 0;
  const counted = {...storage, setItem: (k, v) => { writes += 1; storage.setItem(k, v); }};
  const events = new EventTarget();
  const store = createStore({storage: counted, desktop: false, sealer: null, events});
  storage.setItem('ql_favs', '{"not":"a list"}');
  assert.deepEqual(await store.editList('ql_favs', (list) => list.concat('x')), ['x']);
  assert.deepEqual(await store.editList('ql_favs', (list) => list), ['x']);
  assert.equal(writes, 1, 'an unchanged list is not written again');
  const heard = [];
  store.watch('ql_favs', () => heard.push('favs'));
  const storageEvent = (key, area = counted) => Object.assign(new Event('storage'), {key, storageArea: area});
  events.dispatchEvent(storageEvent('ql_favs'));
  events.dispatchEvent(storageEvent('ql_history'));
  events.dispatchEvent(storageEvent(null));
  events.dispatchEvent(storageEvent('ql_favs', {}));
  assert.deepEqual(heard, ['favs', 'favs'], 'its key and a clear of the storage; not other keys or areas');
});

// The disk's answers may come in another order than the questions: the writes of one key
// still land in the order they were made, so the last one asked for is what stays; a refused
// one in between holds nothing up, and other keys do not wait.
test('writes of one key land in order whatever order the disk answers in', async () => {
  const storage = memoryStorage();
  const answers = [];
  const store = createStore({storage, desktop: false, sealer: null,
    takesWrite: (chars) => new Promise((resolve, reject) => answers.push({chars, resolve, reject}))});
  const landed = [];
  const sizes = [40, 52, 60].map((size) =>
    store.change('ql_settings', {ballSize: size}, () => ({}), (stored) => landed.push(stored.ballSize)));
  const other = store.commit('ql_history', ['h']);
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(answers.length, 2, 'the first settings write and the history write are asked at once');
  answers[1].resolve(true);
  assert.deepEqual(await other, ['h'], 'another key does not wait');
  answers[0].resolve(true);
  await sizes[0];
  await new Promise((resolve) => setTimeout(resolve, 0));
  answers[2].reject('磁盘空间不足');
  await assert.rejects(sizes[1], {name: 'StorageRefused'});
  await new Promise((resolve) => setTimeout(resolve, 0));
  answers[3].resolve(true);
  await sizes[2];
  assert.deepEqual(landed, [40, 60]);
  assert.equal(JSON.parse(storage.getItem('ql_settings')).ballSize, 60);
});

// A write storage refuses reaches its writer and leaves what was stored; the next write tries
// again. The disk's answer comes before anything is stored, and the value is made again
// from what is current once it came.
test('every write says how it went: quota, a disk that takes no write, then success', async () => {
  const storage = memoryStorage();
  let limit = 40;
  const quota = Object.assign(new Error('The quota has been exceeded.'), {name: 'QuotaExceededError', code: 22});
  storage.setItem = (k, v) => {
    if (String(v).length > limit) throw quota;
    storage.map.set(k, String(v));
  };
  let disk = null;  // the reason the disk refuses, or null
  const asked = [];
  const store = createStore({storage, desktop: false, sealer: null,
    takesWrite: async (chars) => { asked.push(chars); if (disk) throw disk; }});
  store.write('ql_history', ['a']);
  assert.throws(() => store.write('ql_history', ['x'.repeat(50)]),
      {name: 'StorageRefused', message: '未能保存：本地存储已满（约 5 MB 上限），可取消一些收藏或清空历史后再试', full: true});
  assert.equal(storage.getItem('ql_history'), '["a"]');

  disk = '磁盘空间不足，请清理磁盘后再试';
  await assert.rejects(store.commit('ql_history', ['b']), {name: 'StorageRefused', message: '未能保存：' + disk});
  assert.equal(storage.getItem('ql_history'), '["a"]');
  assert.deepEqual(asked, [5]);

  disk = null;
  let current = ['c'];
  const pending = store.commit('ql_history', () => current);
  current = ['d'];  // changed while the disk was asked
  assert.deepEqual(await pending, ['d']);
  assert.equal(storage.getItem('ql_history'), '["d"]');

  limit = 0;
  await assert.rejects(store.commit('ql_history', ['e']), {message: '未能保存：本地存储已满（约 5 MB 上限），可取消一些收藏或清空历史后再试'});
  assert.equal(storage.getItem('ql_history'), '["d"]');
});

// A record that can give up part of itself is offered the quota's refusal, in the step of
// the refused write: what it stores instead is what the writer hears. A refusal of the disk
// is no matter of room, and a record that finds nothing that fits leaves the refusal and the
// stored value as they were.
test('a write refused for room may store a smaller value instead', async () => {
  const storage = memoryStorage();
  let limit = 20;
  storage.setItem = (k, v) => {
    if (String(v).length > limit) throw Object.assign(new Error('quota'), {name: 'QuotaExceededError'});
    storage.map.set(k, String(v));
  };
  let disk = null;
  const store = createStore({storage, desktop: false, sealer: null, takesWrite: async () => { if (disk) throw disk; }});
  const tried = [];
  const dropOldest = (list, tryStore) => {
    for (let keep = list.length - 1; keep > 0; keep--) {
      tried.push(keep);
      if (tryStore(list.slice(0, keep))) return list.slice(0, keep);
    }
    return null;
  };
  const heard = [];
  assert.deepEqual(await store.editList('ql_history', () => ['new', 'older', 'oldest'], (l) => heard.push(l), dropOldest),
      ['new', 'older']);
  assert.deepEqual(JSON.parse(storage.getItem('ql_history')), ['new', 'older']);
  assert.deepEqual(heard, [['new', 'older']]);
  assert.deepEqual(tried, [2]);

  tried.length = 0;
  limit = 4;
  await assert.rejects(store.commit('ql_history', ['a long one', 'b'], null, dropOldest), {full: true});
  assert.deepEqual(tried, [1]);
  assert.deepEqual(JSON.parse(storage.getItem('ql_history')), ['new', 'older'], 'nothing fit: as it was');

  tried.length = 0;
  limit = 1000;
  disk = '磁盘空间不足，请清理磁盘后再试';
  await assert.rejects(store.commit('ql_history', ['x'], null, dropOldest), {message: '未能保存：' + disk});
  assert.deepEqual(tried, [], 'a full disk is not a matter of room');
});

// WebKit as the store meets it on the desktop: the page's storage (the web process's copy),
// the file on disk that the network process writes later, and that process, which may end
// before it wrote (then the storage reads the file again, and a new process starts at the
// next use). The shell answers what the file holds and which process runs.
function webkit() {
  const memory = new Map();
  const disk = new Map();
  let helper = 1;
  let running = true;
  let diskTakes = true;
  const touch = () => {
    if (!running) {
      running = true;
      helper += 1;
    }
  };
  const storage = {
    getItem: (k) => (touch(), memory.has(k) ? memory.get(k) : null),
    setItem: (k, v) => (touch(), memory.set(k, String(v))),
    removeItem: (k) => (touch(), memory.delete(k)),
  };
  const asked = [];
  const now = {ms: 0};
  return {
    storage, disk, asked, now,
    // The network process writes the file.
    flush() {
      if (running && diskTakes) for (const [k, v] of memory) disk.set(k, v);
    },
    // kill -9 of the network process: what it had not written is gone.
    crash() {
      running = false;
      memory.clear();
      for (const [k, v] of disk) memory.set(k, v);
    },
    fillDisk: () => { diskTakes = false; },
    onDisk: async (key, options = {}) => {
      asked.push({key, ...options});
      const text = disk.has(key) ? disk.get(key) : null;
      return {present: text !== null, digest: text === null ? '' : textDigest(text), helper: running ? `net-${helper}` : '',
        text: options.text ? text : undefined};
    },
    takesWrite: async () => {
      if (!diskTakes) throw '磁盘空间不足（No space left on device）';
    },
    // One poll of the store's landing goes by.
    wait: () => new Promise((resolve) => setImmediate(() => { now.ms += 150; resolve(); })),
  };
}

const landingStore = (w, options = {}) => createStore({storage: w.storage, desktop: false, sealer: null,
  takesWrite: w.takesWrite, onDisk: w.onDisk, wait: w.wait, landingTiming: {...LANDING, ...options},
  ...options.store});
const ticks = (n = 5) => new Promise((resolve) => {
  const step = (left) => (left === 0 ? resolve() : setImmediate(() => step(left - 1)));
  step(n);
});
const entries = (w, key) => JSON.parse(w.storage.getItem(key) || '[]');

test('a write is answered, and heard by onStored, once the file on disk holds it', async () => {
  const w = webkit();
  const store = landingStore(w);
  const heard = [];
  let answered = false;
  const pending = store.editList('ql_history', (list) => ['a'].concat(list), (list) => heard.push(list))
    .then((list) => { answered = true; return list; });
  await ticks(20);
  assert.deepEqual(entries(w, 'ql_history'), ['a'], 'stored at once');
  assert.equal(answered, false, 'not answered before the file holds it');
  assert.deepEqual(heard, []);
  w.flush();
  assert.deepEqual(await pending, ['a']);
  assert.deepEqual(heard, [['a']]);
  // A page with no file to read back (a plain browser, a shell that answers nothing) is
  // answered when the storage took the write.
  const bare = createStore({storage: w.storage, desktop: false, sealer: null, takesWrite: w.takesWrite,
    onDisk: async () => null, wait: w.wait});
  assert.deepEqual(await bare.editList('ql_favs', () => ['f']), ['f']);
});

// The network process ends before it wrote: the writes it took down are made again from what
// is stored then, each once, and answered when those land; the shell hears of each re-write.
// A later write of another page, made from this one, is no loss.
// Records kept as plain text and removals land as well: the file's text is the value itself,
// and a removal has landed once the file holds no record.
test('a plain-text record and a removal are answered once the file holds them', async () => {
  const w = webkit();
  const store = landingStore(w);
  const skin = store.commit('ql_pet_skin', 'cat');
  await ticks(20);
  w.flush();
  assert.equal(await skin, 'cat');
  assert.equal(w.disk.get('ql_pet_skin'), 'cat');

  w.storage.setItem('ql_auth', '{"token":"t"}');
  w.flush();
  let erased = false;
  const erase = store.erase('ql_auth').then(() => { erased = true; });
  await ticks(20);
  assert.equal(w.storage.getItem('ql_auth'), null, 'removed at once');
  assert.equal(erased, false, 'not answered while the file still holds the record');
  w.disk.delete('ql_auth');
  await erase;
  assert.equal(erased, true);
});

test('writes WebKit lost with its network process are made again once; a later write made from them is followed', async () => {
  const cases = [
    {name: 'one page', pages: 1},
    {name: 'another page wrote after it', pages: 2},
  ];
  for (const {name, pages} of cases) {
    const w = webkit();
    w.storage.setItem('ql_history', '["old"]');
    w.flush();
    const stores = Array.from({length: pages}, () => landingStore(w));
    const writes = stores.map((store, i) =>
      store.editList('ql_history', (list) => [`new ${i}`].concat(list)));
    await ticks(20);
    assert.deepEqual(entries(w, 'ql_history'), pages === 1 ? ['new 0', 'old'] : ['new 1', 'new 0', 'old'], name);

    w.crash();
    assert.deepEqual(entries(w, 'ql_history'), ['old'], `${name}: the storage reads the file again`);
    await ticks(40);
    const now = entries(w, 'ql_history');
    assert.equal(now.length, pages + 1, `${name}: each lost write made again once: ${JSON.stringify(now)}`);
    assert.deepEqual([...now].sort(), [...Array.from({length: pages}, (_, i) => `new ${i}`), 'old'].sort(), name);
    w.flush();
    for (const write of writes) assert.equal((await write).length, pages + 1, name);
    assert.equal(w.asked.filter((a) => a.rewritten).length, pages, `${name}: each re-write is told to the shell`);
  }

  // Replaced by another page's write made from it, with no end of the process: nothing is
  // written again; both are answered when the later one lands.
  const w = webkit();
  const [first, second] = [landingStore(w), landingStore(w)];
  const a = first.editList('ql_favs', (list) => ['a'].concat(list));
  await ticks(20);
  const b = second.editList('ql_favs', (list) => ['b'].concat(list));
  await ticks(20);
  w.flush();
  assert.deepEqual(await a, ['b', 'a']);
  assert.deepEqual(await b, ['b', 'a']);
  assert.equal(w.asked.filter((x) => x.rewritten).length, 0);
});

test('a process that keeps ending refuses the write; the storage is put back to the file', async () => {
  const w = webkit();
  w.storage.setItem('ql_settings', '{"ballSize":60}');
  w.flush();
  const store = landingStore(w, {rewrites: 2});
  let heard = 0;
  const pending = store.change('ql_settings', {ballSize: 132}, () => ({}), () => heard++);
  for (let i = 0; i < 3; i++) {
    await ticks(20);
    w.crash();
  }
  await assert.rejects(pending, {name: 'StorageRefused', message: '未能保存：网页存储进程反复退出，未能写入磁盘'});
  assert.equal(heard, 0);
  assert.equal(w.storage.getItem('ql_settings'), '{"ballSize":60}');
});

// The disk took the write when asked, and was full when WebKit wrote: past the wait the disk
// is asked again, and its refusal reaches the writer; the storage holds what the file holds,
// so no page shows what is not kept. A slow disk that still takes writes is waited for.
test('a disk filled after the check: the write is refused with the disk\'s reason and taken back', async () => {
  const w = webkit();
  w.storage.setItem('ql_history', '["first"]');
  w.flush();
  const store = landingStore(w, {askDiskAfterMs: 600});
  const heard = [];
  const pending = store.editList('ql_history', (list) => ['second'].concat(list), (list) => heard.push(list));
  await ticks(10);
  w.fillDisk();
  await assert.rejects(pending, {name: 'StorageRefused', message: '未能保存：磁盘空间不足（No space left on device）'});
  assert.deepEqual(entries(w, 'ql_history'), ['first']);
  assert.deepEqual(heard, []);

  const slow = webkit();
  const waiting = landingStore(slow, {askDiskAfterMs: 300}).editList('ql_history', () => ['x']);
  await ticks(60);  // far past the first question to the disk, which still takes writes
  slow.flush();
  assert.deepEqual(await waiting, ['x']);
});
