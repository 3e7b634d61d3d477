// The glossary's text form in the settings view: one "source = target" per line, "#" starts a
// comment; and merging preset terms into that text without repeating a source.
(function (root) {
  'use strict';

  const lines = (text) => String(text ?? '').split(/\r\n|\r|\n/);

  // An entry, or null for a blank line, a comment, or a line without a source before "=".
  // Later "=" signs belong to the target.
  function parseLine(line) {
    const t = line.trim();
    if (!t || t.startsWith('#')) return null;
    const sign = t.indexOf('=');
    if (sign <= 0) return null;
    return {src: t.slice(0, sign).trim(), dst: t.slice(sign + 1).trim()};
  }

  // Every entry line, even one with an empty side: what the badge counts while editing.
  function entriesOf(text) {
    return lines(text).map(parseLine).filter((entry) => entry !== null);
  }

  // What Save stores: entries with both sides, in line order, duplicates kept.
  function parseGlossary(text) {
    return entriesOf(text).filter((entry) => entry.src !== '' && entry.dst !== '');
  }

  const isTerm = (e) => e !== null && typeof e === 'object' && typeof e.src === 'string' && typeof e.dst === 'string';

  // The stored list as text; members that are not entries are not shown (Save drops them).
  function shownTerms(glossary) {
    return Array.isArray(glossary) ? glossary.filter(isTerm) : [];
  }

  function formatGlossary(glossary) {
    return shownTerms(glossary).map((e) => e.src + ' = ' + e.dst).join('\n');
  }

  const badgeText = (count) => count + ' 个术语已启用';

  // Appends the terms whose source (letter case ignored) is not in the text yet, under a head
  // line naming the pack. Returns the new text and how many terms it gained.
  function appendTerms(text, terms, packName) {
    const known = new Set(entriesOf(text).map((e) => e.src.toLowerCase()));
    const added = [];
    for (const term of Array.isArray(terms) ? terms : []) {
      if (!isTerm(term) || !term.src.trim() || !term.dst.trim()) continue;
      const src = term.src.trim();
      if (known.has(src.toLowerCase())) continue;
      known.add(src.toLowerCase());
      added.push(src + ' = ' + term.dst.trim());
    }
    if (added.length === 0) return {text: String(text ?? ''), added: 0};
    const block = ['# ── ' + packName + ' ──'].concat(added).join('\n');
    const current = String(text ?? '').trim();
    return {text: current ? current + '\n\n' + block : block, added: added.length};
  }

  // "source = target" lines, as the preview's copy button puts them on the clipboard.
  function termLines(terms) {
    return terms.map((t) => t.src + ' = ' + t.dst).join('\n');
  }

  const api = {parseLine, entriesOf, parseGlossary, shownTerms, formatGlossary, badgeText, appendTerms, termLines};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).glossary = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
