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

  // options: storage (localStorage), desktop (secrets must be protected), sealer (or null),
  // noKeyReason (why there is no sealer, in the user's words), takesWrite (chars → a promise
  // that rejects with the reason when the disk takes no write of that size; absent: no check),
  // events (the page's window, whose `storage` events tell of other pages' writes; optional).
  function createStore({storage, desktop, sealer, noKeyReason = '', takesWrite = null, events = null}) {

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

    // Like write, once the disk said it takes the record: next is the value, or a function
    // that makes it from what is stored when the answer comes. onStored hears the value as
    // stored in the same step as the write (also when only a secret of it could not be kept).
    // Gives a promise of the value stored; without a disk to ask the write is done before
    // commit returns, and the promise says so (`settled`). makeRoom: see storeWithin.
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
      return inTurn(key, () => Promise.resolve(takesWrite(length)).then(finish, (reason) => {
        throw refusedWrite(String((reason && reason.message) || reason || '存储不可写'));
      }));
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
    return createStore({storage: win.localStorage, desktop, sealer, noKeyReason, takesWrite, events: win});
  }

  const api = {createStore, createSealer, pageStore, StorageRefused, SECRET_MEMBERS, SEALED_PREFIX, LOCKED_TEXT,
    QUOTA_REASON, toBase64, fromBase64};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinStore = api;
    root.store = pageStore(window);
  }
})(typeof window !== 'undefined' ? window : globalThis);
