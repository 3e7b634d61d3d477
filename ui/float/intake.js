// What reaches the float panel from outside: drops, pastes, the native side's events and
// copies while automatic clipboard translation is on. Pure decisions here; the panel acts.
(function (root) {
  'use strict';

  const WEB_IMAGE = '网页图片';
  const CLIP_LIMIT = 5000;

  // What never stands in an address: white space, quotes, angle brackets, and the
  // full-width punctuation of Chinese text (，。：“” …), which follows an address unspaced.
  const NOT_URL = '\\s"\'<>\\u2018-\\u201d\\u2026\\u3000-\\u303f\\uff00-\\uffef';
  // An address ends at one of those, at a fragment, or at ASCII punctuation and closing
  // brackets that one of those (or the text's end) follows: "a.png, it", "(…a.png)", "a.png.".
  const URL_END = `(?=#|[.,;:!?)\\]}]*(?:$|[${NOT_URL}]))`;
  const IMAGE_URL = new RegExp(`https?://[^${NOT_URL}]+?\\.(?:png|jpe?g|gif|webp|bmp|avif)` +
      `(?:\\?[^${NOT_URL}#]*?)??${URL_END}`, 'i');
  const DATA_IMAGE = /^data:image\/[a-z+]+;base64,/i;

  function extractImageRef(text) {
    const t = String(text || '').trim();
    if (DATA_IMAGE.test(t)) return {data: t};
    const m = IMAGE_URL.exec(t);
    return m ? {url: m[0]} : null;
  }

  // {kind: 'file', file} | {kind: 'image', payload, name} | {kind: 'text', text} | {kind: 'none'}
  function classifyDrop(dt) {
    const files = dt && dt.files ? Array.from(dt.files) : [];
    const image = files.find((f) => String(f.type || '').startsWith('image/'));
    if (image) return {kind: 'file', file: image};
    const get = (type) => {
      try {
        return dt.getData(type) || '';
      } catch (e) {
        return '';
      }
    };
    const firstUri = get('text/uri-list').split(/\r?\n/)[0].trim();
    if (firstUri && /<img/i.test(get('text/html'))) {
      return {kind: 'image', payload: {url: firstUri}, name: WEB_IMAGE};
    }
    const text = get('text/plain').trim();
    const ref = extractImageRef(text);
    if (ref) return {kind: 'image', payload: ref, name: WEB_IMAGE};
    if (text) return {kind: 'text', text};
    return {kind: 'none'};
  }

  // A copy the panel translates by itself: not blank, at most 5000 UTF-16 units.
  function acceptsClipboardText(text) {
    return typeof text === 'string' && text.trim() !== '' && text.length <= CLIP_LIMIT;
  }

  const api = {extractImageRef, classifyDrop, acceptsClipboardText, WEB_IMAGE, CLIP_LIMIT};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinFloat = Object.assign(root.QuorlinFloat || {}, api);
  }
})(typeof window !== 'undefined' ? window : globalThis);
