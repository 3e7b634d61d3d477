// Usage reports to the vendor: three kinds, each at most once per its period, sent for every
// user, logged in or not, and never with the login token: a report names its kind only.
(function (root) {
  'use strict';

  const TRACK_PATH = '/api/v1/track';
  const KINDS = Object.freeze({
    launch: {kind: 'app_launch', key: 'qlTrackDay', ms: 72000000},
    translate: {kind: 'app_translate', key: 'qlTrackTranslateHr', ms: 3600000},
    ocr: {kind: 'app_ocr', key: 'qlTrackOcrHr', ms: 3600000},
  });

  // deps: storage (localStorage), cloudFetch, base() (the cloud address), now().
  function createTracker(deps) {
    return function qlTrack(kind, throttleKey, throttleMs) {
      try {
        const last = parseInt(deps.storage.getItem(throttleKey), 10) || 0;
        const now = deps.now();
        // A stamp after now was written while the clock ran ahead: how long ago that report
        // went is unknown, and waiting for the clock to catch up would stretch the period by
        // however far it was off. So the period has run out.
        if (last <= now && now - last < throttleMs) return false;
        // Written before sending: a report that then fails still counts.
        deps.storage.setItem(throttleKey, String(now));
        Promise.resolve(deps.cloudFetch(deps.base() + TRACK_PATH, {method: 'POST', body: {kind}})).catch(() => {});
        return true;
      } catch (e) {
        return false;
      }
    };
  }

  const api = {TRACK_PATH, KINDS, createTracker};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).usage = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
