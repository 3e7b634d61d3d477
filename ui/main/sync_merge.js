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

  const unreadable = () => new Error('unreadable pull reply');
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  // The blob of a pull reply: the text itself, an object holding it, or a JSON text holding
  // it. Only a blob that is absent or null (there, or in the object holding it) says that the
  // server holds none; any other form that holds no text throws, so that the sync pushes
  // nothing over a cloud copy it could not read.
  function blobOf(reply) {
    if (!isObject(reply) || reply.blob === undefined || reply.blob === null) return null;
    let blob = reply.blob;
    if (typeof blob === 'string' && blob.trim().startsWith('{')) {
      try {
        blob = JSON.parse(blob.trim());
      } catch (e) {
        throw unreadable();
      }
    }
    if (isObject(blob)) {
      if (!Object.prototype.hasOwnProperty.call(blob, 'blob')) throw unreadable();
      blob = blob.blob;
      if (blob === null) return null;
    }
    if (typeof blob !== 'string' || blob === '') throw unreadable();
    return blob;
  }

  // A decrypted payload as the merge takes it; a `settings` member of older clients is dropped.
  // A wordbook that is there but no list is no payload this program can merge.
  function remotePayload(decrypted) {
    if (!isObject(decrypted)) throw new Error('not a payload');
    const wordbook = decrypted.wordbook === undefined ? [] : decrypted.wordbook;
    if (!Array.isArray(wordbook)) throw new Error('not a payload');
    return {wordbook, savedAt: Number(decrypted.savedAt) || 0};
  }

  const api = {LIST_LIMIT, favToEntry, entryToFav, mergePayload, blobOf, remotePayload};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).syncMerge = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
