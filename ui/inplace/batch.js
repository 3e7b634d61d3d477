// The in-place card's translation of many recognised blocks in one request: each block on a
// numbered line, the numbers read back from the answer, plain lines taken in order when the
// numbers were lost, and a few blocks the answer missed asked for again one by one.
(function (root) {
  'use strict';

  const MAX_REASKS = 4;
  const MEMBER_AI_INCOMPLETE = '会员 AI 未完成全部文字翻译，请重试；已阻止切换到普通机翻';
  const FREE_ENGINE_NAME = '免费翻译';

  // A number in square or full-width brackets and the text after it, up to the end of the line
  // or the next bracket (an engine that joins all lines into one still reads).
  const NUMBERED = /[[【]\s*(\d+)\s*[\]】]\s*([^\n[【]+)/g;
  // A number at the head of a line, as engines write it when they drop or change the brackets.
  const LINE_MARKER = /^[[【]?\s*\d+\s*[\]】.、]?\s*/;

  const asText = (value) => (value === undefined || value === null ? '' : String(value));

  function batchRequest(blocks) {
    return blocks.map((block, i) => '[' + (i + 1) + '] ' + asText(block.text).replace(/[\r\n]+/g, ' ').trim())
        .join('\n');
  }

  // One translation per block ("" where the answer has none).
  function parseBatchReply(answer, count) {
    const text = asText(answer);
    const entries = new Array(count).fill(undefined);
    for (const match of text.matchAll(NUMBERED)) {
      const index = Number.parseInt(match[1], 10) - 1;
      const entry = match[2].trim();
      if (index >= 0 && index < count && entry !== '') entries[index] = entry;
    }
    const found = entries.filter((e) => e !== undefined).length;
    if (found < count) {
      const lines = text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
      if (lines.length === count) {
        entries.forEach((entry, i) => {
          if (entry !== undefined) return;
          const rest = lines[i].replace(LINE_MARKER, '').trim();
          entries[i] = rest === '' ? lines[i] : rest;
        });
      }
    }
    return entries.map((entry) => (entry === undefined ? '' : entry.trim()));
  }

  // translate(text) resolves with the translation of one text. Resolves with one translation
  // per block, "" for a block left without one; rejects when the pass fails.
  async function translateBlocks(blocks, translate, engine) {
    let translations;
    if (blocks.length === 1) {
      translations = [asText(await translate(blocks[0].text)).trim()];
    } else {
      translations = parseBatchReply(await translate(batchRequest(blocks)), blocks.length);
      const missing = translations.map((t, i) => (t === '' ? i : -1)).filter((i) => i >= 0);
      if (missing.length >= 1 && missing.length <= MAX_REASKS) {
        await Promise.all(missing.map(async (i) => {
          try {
            translations[i] = asText(await translate(blocks[i].text));
          } catch (e) {
            // Member AI must translate everything itself; a free engine leaves the block be.
            if (engine === 'openai') throw e;
          }
        }));
      }
    }
    if (engine === 'openai' && translations.some((t) => t === '')) throw new Error(MEMBER_AI_INCOMPLETE);
    return translations;
  }

  // The text view's whole translation: a block without one shows its source.
  function joinTranslations(blocks, translations) {
    return blocks.map((block, i) => (translations[i] ? translations[i] : asText(block.text))).join('\n\n');
  }

  function engineName(storedEngine) {
    return !storedEngine || storedEngine === 'google' ? FREE_ENGINE_NAME : storedEngine;
  }

  function engineLabel(storedEngine, blockCount) {
    const name = engineName(storedEngine);
    return blockCount === undefined ? 'RapidOCR · ' + name : 'RapidOCR · ' + name + ' (' + blockCount + '处译文)';
  }

  const api = Object.freeze({batchRequest, parseBatchReply, translateBlocks, joinTranslations, engineLabel,
    MAX_REASKS, MEMBER_AI_INCOMPLETE});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinInplace = Object.assign(root.QuorlinInplace || {}, {batch: api});
  }
})(typeof window !== 'undefined' ? window : globalThis);
