// The favourites sync's merge, in the wordbook layout shared with the vendor's other clients:
// entries {w, t, dst, engine}, merged by source text, newest kept.
(function (root) {
  'use strict';

  const LIST_LIMIT = 200;

  function favToEntry(fav) {
    return {w: fav.src, t: fav.time || 0, dst: fav.dst || '', engine: fav.engine || 'free'};
  }

  function entryToFav(entry) {
    return {src: entry.w, dst: entry.dst || '', engine: entry.engine || 'free', time: entry.t || 0};
  }

  const timeOf = (entry) => (typeof entry.t === 'number' ? entry.t : Number(entry.t) || 0);
  const hasKey = (entry) => entry && typeof entry === 'object' && typeof entry.w === 'string' && entry.w !== '';

  // Remote entries come first in the table; a local entry replaces one of the same text when it
  // is as new or newer. Equal times keep the order in which their text first entered.
  function mergePayload(local, remote, now) {
    const table = new Map();
    for (const entry of remote.wordbook) {
      if (hasKey(entry)) table.set(entry.w, entry);
    }
    for (const entry of local.wordbook) {
      if (!hasKey(entry)) continue;
      const held = table.get(entry.w);
      if (!held || timeOf(entry) >= timeOf(held)) table.set(entry.w, entry);
    }
    const wordbook = Array.from(table.values())
      .sort((a, b) => timeOf(b) - timeOf(a))
      .slice(0, LIST_LIMIT);
    return {wordbook, savedAt: Math.max(local.savedAt || 0, remote.savedAt || 0, now)};
  }

  // The blob of a pull reply: the text itself, an object holding it, or a JSON text holding it.
  function blobOf(reply) {
    let blob = reply ? reply.blob : null;
    if (blob && typeof blob === 'object') blob = blob.blob;
    if (typeof blob === 'string' && blob.trim().startsWith('{')) {
      try {
        blob = JSON.parse(blob.trim()).blob;
      } catch (e) {
        // not JSON after all: tried as base64, and fails there
      }
    }
    return typeof blob === 'string' && blob !== '' ? blob : null;
  }

  // A decrypted payload as the merge takes it; a `settings` member of older clients is dropped.
  function remotePayload(decrypted) {
    if (!decrypted || typeof decrypted !== 'object' || Array.isArray(decrypted)) throw new Error('not a payload');
    return {
      wordbook: Array.isArray(decrypted.wordbook) ? decrypted.wordbook : [],
      savedAt: Number(decrypted.savedAt) || 0,
    };
  }

  const api = {LIST_LIMIT, favToEntry, entryToFav, mergePayload, blobOf, remotePayload};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).syncMerge = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
