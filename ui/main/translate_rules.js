// The translate view's rules that need no page: how an answer is judged and shown, and how
// failures are put in words the user can act on.
(function (root) {
  'use strict';
  const engine = typeof module === 'object' && module.exports ? require('../engine.js') : root.QuorlinEngine;

  const UNKNOWN_ERROR = '未知错误';
  const TIMEOUT_TEXT = '请求超时，请稍后重试';
  const NETWORK_TEXT = '网络连接失败，请检查网络后重试';

  function errorMessage(error) {
    if (error && typeof error === 'object' && error.message) return String(error.message);
    if (error === undefined || error === null || error === '') return UNKNOWN_ERROR;
    return String(error);
  }

  const BACKUP_LEAD = '备用链路也不可用';

  // A failed backup chain reads "first；备用链路也不可用：second；third…", and the engines of a
  // chain often fail with one and the same text: each distinct text is shown once.
  function distinctChainTexts(message) {
    const lead = '；' + BACKUP_LEAD + '：';
    const at = message.indexOf(lead);
    if (at < 0) return message;
    const first = message.slice(0, at);
    const seen = new Set([first]);
    const rest = [];
    for (const piece of message.slice(at + lead.length).split('；')) {
      if (!piece || seen.has(piece)) continue;
      seen.add(piece);
      rest.push(piece);
    }
    return rest.length ? first + lead + rest.join('；') : first + '；' + BACKUP_LEAD;
  }

  // Native time-out and connection texts are long and technical; the page shows them short,
  // and the HTTP client's own English in words (the engine adapter's, shared by every page).
  function friendlyTranslationError(error) {
    const message = errorMessage(error);
    if (/timeout|timed out|超时/i.test(message)) return TIMEOUT_TEXT;
    if (/network|fetch|connect|offline|网络/i.test(message)) return NETWORK_TEXT;
    return distinctChainTexts(engine.failureInWords(message));
  }

  // The failure text of an answer, or null when the answer is a translation.
  function answerFailure(answer) {
    if (!answer) return UNKNOWN_ERROR;
    if (typeof answer === 'object' && 'error' in answer) return answer.error || UNKNOWN_ERROR;
    return null;
  }

  function metaLine(answer) {
    const detected = answer.detected ? '检测语言 ' + answer.detected + ' · ' : '';
    return detected + (answer.engine || '翻译完成');
  }

  // When the engine was given only the start of a long text, the answer names how many
  // characters it translated; the meta line says so ahead of everything else.
  function partialNote(answer) {
    const count = answer ? answer.translatedChars : undefined;
    return Number.isInteger(count) && count > 0 ? '仅翻译了前 ' + count + ' 字' : '';
  }

  // A person reads a few screens of a translation, not millions of characters, while the web
  // view lays text out at some 4 to 8 µs a character, all that time holding every window (they
  // share one web process): 2.8 M characters took about 25 s. So the output shows at most this
  // much, some ten printed pages, laid out in about a tenth of a second; the whole translation
  // stays in memory for copy, favourites and history.
  const SHOWN_OUTPUT_CHARS = 20000;

  // The part of a translation the output shows, counted in characters as the engines count
  // them (a pair of surrogates is one), so no character is split in two halves.
  function shownOutput(text) {
    if (text.length <= SHOWN_OUTPUT_CHARS) return {text, cut: false};
    const isHigh = (unit) => unit >= 0xD800 && unit <= 0xDBFF;
    const isLow = (unit) => unit >= 0xDC00 && unit <= 0xDFFF;
    let end = 0;
    for (let count = 0; count < SHOWN_OUTPUT_CHARS && end < text.length; ++count) {
      end += isHigh(text.charCodeAt(end)) && isLow(text.charCodeAt(end + 1)) ? 2 : 1;
    }
    return end >= text.length ? {text, cut: false} : {text: text.slice(0, end), cut: true};
  }

  function cutOutputNote() {
    return '译文过长，仅显示前 ' + SHOWN_OUTPUT_CHARS + ' 字，复制可得全文';
  }

  // What the source box says while it shows only the beginning of a text the page holds.
  function heldSourceNote() {
    return '原文过长，仅显示前 ' + SHOWN_OUTPUT_CHARS + ' 字，翻译使用全文；输入或粘贴将替换全文';
  }

  // Translating a translation back: Chinese goes to English, everything else to Chinese.
  // Why reading aloud stopped, in words for the status line; null when it was stopped on
  // purpose (a new utterance or a cancel). The desktop's engine gives its own reason.
  const SPEECH_FAILURES = Object.freeze({
    'audio-hardware': '没有可用的音频设备',
    'audio-busy': '音频设备正忙',
    'language-unavailable': '没有该语言的语音',
    'voice-unavailable': '没有该语言的语音',
    'synthesis-unavailable': '当前环境不支持朗读',
    'text-too-long': '文本过长',
    'network': NETWORK_TEXT,
  });
  function speechFailure(event) {
    const code = event && event.error;
    if (code === 'canceled' || code === 'interrupted') return null;
    const message = event && typeof event.message === 'string' ? event.message.trim() : '';
    return message || SPEECH_FAILURES[code] || '语音合成出错';
  }

  function reverseTarget(to) {
    return to === 'zh-CN' || to === 'zh-TW' ? 'en' : 'zh-CN';
  }

  const api = {friendlyTranslationError, distinctChainTexts, answerFailure, metaLine, partialNote, shownOutput, cutOutputNote, heldSourceNote,
    reverseTarget, speechFailure, SHOWN_OUTPUT_CHARS, UNKNOWN_ERROR};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).rules = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
