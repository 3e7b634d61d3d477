// The favourites sync's cryptography, in the format the vendor's other clients read: a key
// derived on the device from the e-mail address and the password, and AES-256-GCM blobs
// base64(IV ‖ ciphertext ‖ tag). The server also receives the password at login, so this
// protects the favourites against eavesdroppers and leaked server data, not against the
// service's operator.
(function (root) {
  'use strict';

  const PBKDF2_ITER = 150000;
  const SALT_PREFIX = 'quorlin-kdf-pepr:';
  const SALT_BYTES = 16;
  const IV_BYTES = 12;
  const KEY_BITS = 256;

  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8', {fatal: true});
  // The store's base64 (standard alphabet, padded).
  const codec = typeof module === 'object' && module.exports ? require('../store.js') : root.QuorlinStore;
  const {toBase64, fromBase64} = codec;

  // webcrypto: the page's `crypto` (or node's); randomBytes(n) gives n fresh random bytes.
  function createSyncCrypto(webcrypto, randomBytes) {
    const subtle = webcrypto.subtle;
    const fresh = randomBytes || ((n) => webcrypto.getRandomValues(new Uint8Array(n)));

    const aesKey = (keyBytes, use) => subtle.importKey('raw', keyBytes, 'AES-GCM', false, [use]);

    return {
      // The salt follows from the address alone, so every device derives the same key.
      async saltFor(email) {
        const input = encoder.encode(SALT_PREFIX + String(email).trim().toLowerCase());
        return new Uint8Array(await subtle.digest('SHA-256', input)).slice(0, SALT_BYTES);
      },
      // The 32-byte key for this account; the password is taken as typed.
      async deriveKeyFor(email, password) {
        const salt = await this.saltFor(email);
        const base = await subtle.importKey('raw', encoder.encode(String(password)), 'PBKDF2', false, ['deriveBits']);
        const bits = await subtle.deriveBits(
          {name: 'PBKDF2', hash: 'SHA-256', salt, iterations: PBKDF2_ITER}, base, KEY_BITS);
        return new Uint8Array(bits);
      },
      async encryptPayload(keyBytes, payload) {
        const iv = fresh(IV_BYTES);
        const sealed = new Uint8Array(await subtle.encrypt({name: 'AES-GCM', iv},
          await aesKey(keyBytes, 'encrypt'), encoder.encode(JSON.stringify(payload))));
        const out = new Uint8Array(iv.length + sealed.length);
        out.set(iv);
        out.set(sealed, iv.length);
        return toBase64(out);
      },
      // Throws for a blob that is not base64, was made under another key or was altered.
      async decryptPayload(keyBytes, blob) {
        const bytes = fromBase64(String(blob).trim());
        if (bytes.length <= IV_BYTES) throw new Error('blob too short');
        const plain = await subtle.decrypt({name: 'AES-GCM', iv: bytes.subarray(0, IV_BYTES)},
          await aesKey(keyBytes, 'decrypt'), bytes.subarray(IV_BYTES));
        return JSON.parse(decoder.decode(new Uint8Array(plain)));
      },
    };
  }

  const api = {PBKDF2_ITER, SALT_PREFIX, createSyncCrypto, toBase64, fromBase64};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).syncCrypto = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
