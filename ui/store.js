// The pages' `store`: whole records in local storage as JSON. The user's service keys, the
// login token and the sync key never reach the storage files in clear: on the desktop they
// are sealed with AES-GCM under the per-user key the shell hands every page. The shell may
// hand more keys that only open (a key of an earlier run that is within reach again); a value
// that none of them opens stays stored, locked, until the user enters a new one.
// Every write says how it went: WebKit raises nothing but its quota when its file takes no
// write, so on the desktop `commit` first asks the shell whether the disk takes the record;
// a refusal (quota, disk, read-only, a secret without a key) reaches the caller as a
// StorageRefused error whose message the page shows (`full` when the quota refused it), and
// nothing in storage changes, unless the caller offered a smaller value to fit (makeRoom).
// WebKit then writes the file about half a second later, from its network process: a write
// is answered once the shell read it back from the file (`landing` below), and one that
// process took down with it is written again.
(function (root) {
  'use strict';

  const SECRET_MEMBERS = {ql_settings: ['deeplKey', 'openaiKey'], ql_auth: ['token', 'encKey']};
  // Records kept as plain text, not JSON: the quick menu and earlier builds read them so.
  const PLAIN_TEXT_KEYS = ['ql_pet_skin', 'ql_float_auto'];
  // What commit is given to remove a record, and how much room the disk is asked for then: the
  // database logs a removal too, so a full disk keeps the record.
  const REMOVED = Symbol('removed');
  const REMOVAL_CHARS = 1;
  const SEALED_PREFIX = 'qlenc1:';
  // What a key field shows in place of a stored key that does not open this run.
  const LOCKED_TEXT = '🔒 已保存，本次无法读取（密钥环未解锁）；输入新值将替换它';
  const NONCE_BYTES = 12;
  // What a refused write says, after "未能保存：". The quota is the origin's, shared by every
  // record: what frees room is what holds the most.
  const QUOTA_REASON = '本地存储已满（约 5 MB 上限），可取消一些收藏或清空历史后再试';
  const NO_KEY_REASON = '没有可用的加密密钥';

  class StorageRefused extends Error {
    constructor(message, reason) {
      super(message);
      this.name = 'StorageRefused';
      this.reason = reason;
    }
  }
  const refusedWrite = (reason) => new StorageRefused('未能保存：' + reason, reason);
  // Refused for the quota alone: a smaller value may still go in.
  const refusedForRoom = () => Object.assign(refusedWrite(QUOTA_REASON), {full: true});
  const isRefusedForRoom = (error) => !!error && error.full === true;
  // The rest of the record was stored; the secrets were not, so no one claims they were.
  const refusedSecret = (reason, members) =>
    Object.assign(new StorageRefused('密钥无法在本机保存：' + reason, reason), {members, storedRest: true});

  function isQuotaError(error) {
    return !!error && (error.name === 'QuotaExceededError' || error.code === 22);
  }

  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8', {fatal: true});

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function isRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function isSealed(value) {
    return typeof value === 'string' && value.startsWith(SEALED_PREFIX);
  }

  function keyBytes(keyBase64) {
    if (typeof keyBase64 !== 'string' || !keyBase64) return null;
    try {
      const key = fromBase64(keyBase64);
      return key.length === 32 ? key : null;
    } catch (e) {
      return null;
    }
  }

  // Seals one member under keyBase64 and opens it under that key or any of openKeys; the
  // storage key and member name are bound into each value, so a sealed value moved to another
  // place does not open.
  function createSealer(keyBase64, gcm, randomBytes, openKeys = []) {
    if (typeof gcm !== 'function') return null;
    const key = keyBytes(keyBase64);
    if (!key) return null;
    const openers = [key];
    for (const text of Array.isArray(openKeys) ? openKeys : []) {
      const other = keyBytes(text);
      if (other && !openers.some((k) => k.every((byte, i) => byte === other[i]))) openers.push(other);
    }
    return {
      seal(storageKey, member, plain) {
        const nonce = randomBytes(NONCE_BYTES);
        const sealed = gcm(key, nonce, encoder.encode(storageKey + '/' + member)).encrypt(encoder.encode(plain));
        const out = new Uint8Array(nonce.length + sealed.length);
        out.set(nonce);
        out.set(sealed, nonce.length);
        return SEALED_PREFIX + toBase64(out);
      },
      // The plain text, or null when the value opens under none of the keys.
      open(storageKey, member, value) {
        let bytes;
        try {
          bytes = fromBase64(value.slice(SEALED_PREFIX.length));
        } catch (e) {
          return null;
        }
        if (bytes.length <= NONCE_BYTES) return null;
        const nonce = bytes.subarray(0, NONCE_BYTES);
        const aad = encoder.encode(storageKey + '/' + member);
        for (const opener of openers) {
          try {
            return decoder.decode(gcm(opener, nonce, aad).decrypt(bytes.subarray(NONCE_BYTES)));
          } catch (e) {
            // not sealed under this key
          }
        }
        return null;
      },
    };
  }

  // The digest the shell computes over the value in the storage file (UTF-16 code units): two
  // 32-bit multiplicative hashes and the length.
  function textDigest(text) {
    if (text === null) return '';  // no record: what the shell answers for an absent one
    let first = 0xdeadbeef;
    let second = 0x41c6ce57;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      first = Math.imul(first ^ unit, 2654435761);
      second = Math.imul(second ^ unit, 1597334677);
    }
    first = Math.imul(first ^ (first >>> 16), 2246822507);
    first ^= Math.imul(second ^ (second >>> 13), 3266489909);
    second = Math.imul(second ^ (second >>> 16), 2246822507);
    second ^= Math.imul(first ^ (first >>> 13), 3266489909);
    const hex = (n) => (n >>> 0).toString(16).padStart(8, '0');
    return hex(second) + hex(first) + ':' + text.length;
  }

  const LANDING = {pollMs: 150, askDiskAfterMs: 2500, giveUpAfterMs: 20000, rewrites: 3};
  const REWRITES_FAILED_REASON = '网页存储进程反复退出，未能写入磁盘';
  const NOT_WRITTEN_REASON = '存储长时间未写入磁盘';

  // Follows each key's writes until the file on disk holds them. onDisk(key, {text, rewritten})
  // answers what the file holds ({present, digest, helper, text}; `helper` names WebKit's
  // network process alive at the answer, '' when none runs). Rules, with C what the storage
  // holds just before the question and V what this page wrote last:
  // - the file holds the digest of a write: that write and those before it landed;
  // - C is V: not written yet; past askDiskAfterMs the disk is asked again, and a disk that
  //   now refuses (or giveUpAfterMs) ends the writes refused, the storage put back to the file;
  // - C is not V and the process that took V still runs: a later write (another page's, made
  //   from V) replaced it; the file must hold that one;
  // - C is not V and that process ended: WebKit dropped V with it and the storage reads the
  //   file again; the writes are made again from what is stored now (at most `rewrites` times).
  // rewrite(entries) makes and writes the entries again, giving the text now stored;
  // finished(entries, text) hears what landed (text null: refused, with the error).
  function createLanding({storage, onDisk, takesWrite, rewrite, finished, wait, timing = LANDING, now = Date.now}) {
    const watchers = new Map();

    async function ask(key, options) {
      const answer = await onDisk(key, options);
      return answer && typeof answer === 'object' && typeof answer.digest === 'string' ? answer : null;
    }

    // The text on disk that answers the entry.
    function aim(entry, text) {
      entry.text = text;
      entry.digest = textDigest(text);
    }

    function settle(w, count, text, error) {
      const done = w.entries.splice(0, count);
      if (done.length) finished(done, text, error);
    }

    // The storage is put back to what the file holds, so no page shows what the disk lacks.
    // Writes that join meanwhile are followed on their own.
    async function refuse(w, reason) {
      const count = w.entries.length;
      const onFile = await ask(w.key, {text: true}).catch(() => null);
      if (onFile && onFile.present && typeof onFile.text === 'string') storage.setItem(w.key, onFile.text);
      else if (onFile && typeof storage.removeItem === 'function') storage.removeItem(w.key);
      settle(w, count, null, reason);
      Object.assign(w, {value: storage.getItem(w.key), rewrites: 0, suspect: 0, since: now()});
      for (const entry of w.entries) aim(entry, entry.text);
    }

    async function follow(w) {
      try {
        while (w.entries.length > 0) {
          const stored = storage.getItem(w.key);
          let answer;
          try {
            answer = await ask(w.key, {rewritten: w.rewritten});
          } catch (e) {
            answer = null;
          }
          w.rewritten = false;
          if (!answer) {
            settle(w, w.entries.length, w.value);  // no file to read back: the write is all we know
            break;
          }
          let landed = -1;
          w.entries.forEach((entry, i) => {
            if (entry.digest === answer.digest) landed = i;
          });
          if (landed >= 0) {
            settle(w, landed + 1, w.entries[landed].text);
            w.suspect = Math.max(0, w.suspect - (landed + 1));
          }
          if (w.entries.length === 0) break;
          const lost = w.suspect > 0 || (stored !== w.value && !(w.helper && answer.helper === w.helper));
          if (lost) {
            if (++w.rewrites > timing.rewrites) {
              await refuse(w, REWRITES_FAILED_REASON);
              continue;
            }
            storage.getItem(w.key);  // WebKit starts its new network process at the first use
            const before = await ask(w.key, {}).catch(() => null);
            const redo = w.suspect > 0 ? w.entries.slice(0, w.suspect) : w.entries;
            w.suspect = 0;
            try {
              w.value = rewrite(redo);
            } catch (error) {
              await refuse(w, (error && error.reason) || String((error && error.message) || error));
              continue;
            }
            for (const entry of w.entries) aim(entry, w.value);
            w.helper = before && before.helper ? before.helper : null;
            w.since = now();
            w.rewritten = true;
            continue;
          }
          if (stored !== w.value) {
            w.value = stored;  // replaced by a later write made from this one
            aim(w.entries[w.entries.length - 1], stored);
          } else if (!w.helper && answer.helper) {
            w.helper = answer.helper;
          }
          const waited = now() - w.since;
          if (waited > timing.giveUpAfterMs) {
            await refuse(w, NOT_WRITTEN_REASON);
            continue;
          }
          if (waited > timing.askDiskAfterMs && takesWrite) {
            try {
              await takesWrite(w.value === null ? REMOVAL_CHARS : w.value.length);
            } catch (reason) {
              await refuse(w, String((reason && reason.message) || reason || '存储不可写'));
              continue;
            }
          }
          await wait(timing.pollMs);
        }
      } catch (error) {
        settle(w, w.entries.length, null, String((error && error.message) || error));
      } finally {
        if (watchers.get(w.key) === w) watchers.delete(w.key);
      }
    }

    return {
      // What the storage's network process is before a write: the write goes to it.
      before: (key) => ask(key, {}).then((answer) => (answer ? answer.helper : null), () => null),
      // entry: {text (as written), make, ...}; helper: `before`'s answer.
      track(key, entry, helper) {
        aim(entry, entry.text);
        const w = watchers.get(key);
        if (w) {
          // The process that held the earlier writes ended before this one: they may be gone.
          if (w.helper && helper !== null && helper !== w.helper) w.suspect = w.entries.length;
          w.entries.push(entry);
          w.value = entry.text;
          w.since = now();
          return;
        }
        const fresh = {key, entries: [entry], value: entry.text, helper: helper || null, since: now(),
          rewrites: 0, suspect: 0, rewritten: false};
        watchers.set(key, fresh);
        follow(fresh);
      },
    };
  }

  // options: storage (localStorage), desktop (secrets must be protected), sealer (or null),
  // noKeyReason (why there is no sealer, in the user's words), takesWrite (chars → a promise
  // that rejects with the reason when the disk takes no write of that size; absent: no check),
  // events (the page's window, whose `storage` events tell of other pages' writes; optional),
  // onDisk (key, options → a promise of what the file on disk holds; absent: a write is
  // answered when the storage took it), wait (ms → a promise; timers), landingTiming.
  function createStore({storage, desktop, sealer, noKeyReason = '', takesWrite = null, events = null,
    onDisk = null, wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms)), landingTiming = LANDING}) {

    // A sealed value that no key of this run opens.
    const unreadable = (key, member, value) => isSealed(value) && (!sealer || sealer.open(key, member, value) === null);

    function storedRecord(key) {
      try {
        const value = JSON.parse(storage.getItem(key));
        return isRecord(value) ? value : null;
      } catch (e) {
        return null;
      }
    }

    function openSecrets(key, record) {
      for (const member of SECRET_MEMBERS[key]) {
        if (!isSealed(record[member])) continue;
        const plain = sealer ? sealer.open(key, member, record[member]) : null;
        if (plain === null) delete record[member];  // unreadable: absent, but kept in storage
        else record[member] = plain;
      }
      return record;
    }

    // The record as stored, and the secret members that could not be kept.
    function sealSecrets(key, value) {
      const out = Object.assign({}, value);
      const dropped = [];
      const stored = storedRecord(key);
      for (const member of SECRET_MEMBERS[key]) {
        const next = out[member];
        const old = stored ? stored[member] : undefined;
        if ((next === undefined || next === '') && unreadable(key, member, old)) {
          // A value this page could not open was read as absent; an unrelated write of the
          // record must not destroy it.
          out[member] = old;
        } else if (typeof next === 'string' && next !== '' && !isSealed(next)) {
          if (sealer) {
            out[member] = sealer.seal(key, member, next);
          } else {
            delete out[member];  // never in clear: without a key the secret is not kept
            dropped.push(member);
          }
        }
      }
      return {out, dropped};
    }

    // The text a value is stored as; null for a removal.
    const storedText = (key, value) => {
      if (value === REMOVED) return null;
      return PLAIN_TEXT_KEYS.includes(key) ? String(value) : JSON.stringify(value);
    };

    function read(key, fallback) {
      try {
        if (PLAIN_TEXT_KEYS.includes(key)) return storage.getItem(key) || fallback;
        const value = JSON.parse(storage.getItem(key));
        if (!value) return fallback;
        return desktop && SECRET_MEMBERS[key] && isRecord(value) ? openSecrets(key, value) : value;
      } catch (e) {
        return fallback;
      }
    }

    // Stores the value now; throws StorageRefused when storage refused it (the value stored
    // before stays) or when a secret in it could not be kept (the rest is stored).
    function write(key, value) {
      let stored = value;
      let dropped = [];
      if (desktop && SECRET_MEMBERS[key] && isRecord(value)) ({out: stored, dropped} = sealSecrets(key, value));
      try {
        const text = storedText(key, stored);
        if (text === null) storage.removeItem(key);
        else storage.setItem(key, text);
      } catch (error) {
        throw isQuotaError(error) ? refusedForRoom() : refusedWrite(String((error && error.message) || error));
      }
      if (dropped.length > 0) throw refusedSecret(noKeyReason || NO_KEY_REASON, dropped);
    }

    // The writes of one key land in the order they were asked for: the shell answers on its
    // worker threads, and a later answer may come first (a slider dragged through its values
    // would otherwise keep one from the middle). Holds the last write of each key still to land.
    const landing = new Map();
    function inTurn(key, write) {
      const done = (landing.get(key) || Promise.resolve()).then(write);
      const tail = done.catch(() => {});
      landing.set(key, tail);
      tail.then(() => {
        if (landing.get(key) === tail) landing.delete(key);
      });
      return done;
    }

    // A record that may give up part of itself to fit (a rolling history) is offered the
    // quota's refusal: makeRoom(value, tryStore) tries smaller values, each with
    // tryStore(candidate) (true once stored, false when the quota refuses it too), and answers
    // the one stored, or null to let the refusal stand. In the same step as the refused write,
    // so the disk's answer for the whole value holds for the smaller ones.
    function storeWithin(key, value, makeRoom) {
      try {
        write(key, value);
        return value;
      } catch (error) {
        if (!makeRoom || !isRefusedForRoom(error)) throw error;
        const tryStore = (candidate) => {
          try {
            write(key, candidate);
            return true;
          } catch (again) {
            if (isRefusedForRoom(again)) return false;
            throw again;
          }
        };
        const stored = makeRoom(value, tryStore);
        if (stored === null || stored === undefined) throw error;
        return stored;
      }
    }

    // The value as the file's text gives it, with its secrets opened.
    function parseStored(key, text) {
      if (text === null) return null;  // a removal that landed
      if (PLAIN_TEXT_KEYS.includes(key)) return text;
      const value = JSON.parse(text);
      return desktop && SECRET_MEMBERS[key] && isRecord(value) ? openSecrets(key, value) : value;
    }

    // Writes made again after WebKit lost them, in the order they were first made.
    function rewrite(key, entries) {
      for (const entry of entries) {
        try {
          storeWithin(key, entry.make(), entry.makeRoom);
        } catch (error) {
          if (!error || !error.storedRest) throw error;
          entry.error = error;
        }
      }
      return storage.getItem(key);
    }

    function finished(key, entries, text, reason) {
      for (const entry of entries) {
        if (reason !== undefined) {
          entry.reject(refusedWrite(reason));
          continue;
        }
        const value = parseStored(key, text);
        try {
          if (entry.onStored) entry.onStored(value);
        } catch (error) {
          entry.reject(error);
          continue;
        }
        if (entry.error) entry.reject(entry.error);
        else entry.resolve(value);
      }
    }

    let fileCheck = null;
    const landingFor = () => fileCheck || (fileCheck = createLanding({storage, onDisk, takesWrite, wait,
      timing: landingTiming,
      rewrite: (entries) => rewrite(entries[0].key, entries),
      finished: (entries, text, reason) => finished(entries[0].key, entries, text, reason)}));

    // Writes the value now and, once the file on disk holds it (or a later value made from
    // it), tells onStored and resolves; a write that does not reach the file rejects.
    function writeAndLand(key, make, onStored, helper, makeRoom) {
      return new Promise((resolve, reject) => {
        const entry = {key, make, makeRoom, onStored, resolve, reject, error: null};
        try {
          storeWithin(key, make(), makeRoom);
        } catch (error) {
          if (!error || !error.storedRest) throw error;
          entry.error = error;
        }
        entry.text = storage.getItem(key);
        landingFor().track(key, entry, helper);
      });
    }

    // Like write, once the disk said it takes the record: next is the value, or a function
    // that makes it from what is stored when the answer comes. onStored hears the value as
    // stored (also when only a secret of it could not be kept): where the shell can read the
    // file back, once the file holds it; else in the same step as the write. Gives a promise
    // of the value stored; without a disk to ask the write is done before commit returns, and
    // the promise says so (`settled`). makeRoom: see storeWithin.
    function commit(key, next, onStored, makeRoom = null) {
      const make = typeof next === 'function' ? next : () => next;
      const finish = () => {
        let value = make();
        try {
          value = storeWithin(key, value, makeRoom);
        } catch (error) {
          if (error && error.storedRest && onStored) {
            const rest = Object.assign({}, value);
            for (const member of error.members) delete rest[member];
            onStored(rest);
          }
          throw error;
        }
        if (onStored) onStored(value);
        return value;
      };
      if (!takesWrite) {
        try {
          return Object.assign(Promise.resolve(finish()), {settled: true});
        } catch (error) {
          return Promise.reject(error);
        }
      }
      let length;
      try {
        const text = storedText(key, make());
        length = text === null ? REMOVAL_CHARS : text.length;
      } catch (error) {
        return Promise.reject(error);
      }
      const refused = (reason) => {
        throw refusedWrite(String((reason && reason.message) || reason || '存储不可写'));
      };
      if (!onDisk) return inTurn(key, () => Promise.resolve(takesWrite(length)).then(finish, refused));
      // The turn of the next write of the key comes once this one is written, not landed: a
      // slider's writes follow one another, and the last one landing answers them all.
      let landed;
      // The network process is asked for beside the disk, so the write waits no longer.
      const written = inTurn(key, () => {
        const helper = landingFor().before(key);
        return Promise.resolve(takesWrite(length)).then(() => helper, refused).then((before) => {
          landed = writeAndLand(key, make, onStored, before, makeRoom);
        });
      });
      return written.then(() => landed);
    }

    const recordNow = (key, start) => {
      const now = read(key, null);
      return isRecord(now) ? now : start();
    };
    const listNow = (key) => {
      const now = read(key, []);
      return Array.isArray(now) ? now : [];
    };

    return {
      read,
      write,
      commit,
      // Every window writes the records it shares with the others (settings, history,
      // favourites) through these two, never from a copy read earlier: another window may
      // have written since. The value is made from what is stored at the moment of the write,
      // in the same script task, and all windows share one script process, so no other write
      // comes between them.
      //
      // The record as stored then with members set on it (start: what to begin with when
      // nothing usable is stored); a promise of the record as stored, which onStored hears too.
      change(key, members, start = () => ({}), onStored) {
        return commit(key, () => Object.assign(recordNow(key, start), members), onStored);
      },
      // The list as stored then (a value that is not a list reads as empty) made into
      // edit(list); a promise of the list as stored, which onStored hears too. Nothing is
      // written when edit answers the list it was given. makeRoom: see storeWithin.
      editList(key, edit, onStored, makeRoom = null) {
        let unchanged = false;
        const make = () => {
          const list = listNow(key);
          const next = edit(list);
          unchanged = next === list;
          return next;
        };
        // Decided before the disk is asked, so an edit that changes nothing writes nothing.
        try {
          const list = listNow(key);
          if (edit(list) === list) return Object.assign(Promise.resolve(list), {settled: true});
        } catch (error) {
          return Promise.reject(error);
        }
        return commit(key, make, (stored) => {
          if (onStored && !unchanged) onStored(stored);
        }, makeRoom);
      },
      // listener() after another page wrote key (or cleared the storage); a page's own writes
      // are not told back to it.
      watch(key, listener) {
        if (!events || typeof events.addEventListener !== 'function') return;
        events.addEventListener('storage', (event) => {
          if (event.storageArea && event.storageArea !== storage) return;
          if (event.key === key || event.key === null) listener();
        });
      },
      remove(key) {
        storage.removeItem(key);
      },
      // Removes the record once the disk said it takes the change; a promise as commit's.
      erase(key) {
        return commit(key, REMOVED).then(() => undefined);
      },
      // The secret members of the stored record whose value no key of this run opens: read as
      // absent, kept by every write that does not bring a new value.
      locked(key) {
        if (!desktop || !SECRET_MEMBERS[key]) return [];
        const stored = storedRecord(key);
        return stored ? SECRET_MEMBERS[key].filter((member) => unreadable(key, member, stored[member])) : [];
      },
    };
  }

  function pageStore(win) {
    const shell = win.__QUORLIN__;
    const desktop = !!shell;
    const cipher = win.QuorlinAesGcm;
    const sealer = desktop && shell.secrets && cipher
      ? createSealer(shell.secrets.key, cipher.gcm, (n) => win.crypto.getRandomValues(new Uint8Array(n)), shell.secrets.keys)
      : null;
    const noKeyReason = desktop && shell.secrets ? shell.secrets.unavailable || '' : '';
    const takesWrite = desktop && shell.core ? (chars) => shell.core.invoke('storage_takes_write', {chars}) : null;
    const onDisk = desktop && shell.core
      ? (key, {text = false, rewritten = false} = {}) => shell.core.invoke('storage_on_disk', {key, text, rewritten})
      : null;
    return createStore({storage: win.localStorage, desktop, sealer, noKeyReason, takesWrite, events: win, onDisk});
  }

  const api = {createStore, createSealer, pageStore, StorageRefused, SECRET_MEMBERS, SEALED_PREFIX, LOCKED_TEXT,
    QUOTA_REASON, toBase64, fromBase64, textDigest, LANDING};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinStore = api;
    root.store = pageStore(window);
  }
})(typeof window !== 'undefined' ? window : globalThis);
