// The card's text boxes show whole lines: each scroller is as tall as a number of its lines,
// and a scroll comes to rest on a line, so no line is ever cut through its glyphs. A box with
// more below than it shows is marked "more" (its bar may be an overlay that shows only while
// scrolling).
(function (root) {
  'use strict';

  const SETTLE_MS = 120;

  // How many lines of lineH fit in height (at least one).
  const linesIn = (height, lineH) => Math.max(1, Math.floor((height + 0.5) / lineH));

  // The resting place nearest to top: a whole line, inside the scroll range.
  function restingTop(top, lineH, maxTop) {
    const snapped = Math.round(top / lineH) * lineH;
    return Math.max(0, Math.min(snapped, Math.floor(maxTop / lineH) * lineH));
  }

  // ctx: {win, view (the text view), source: {box, text} (the source box and its scroller),
  // target (the translation scroller)}. The source takes at most SOURCE_SHARE of the view.
  const SOURCE_SHARE = 0.4;

  function createLineBoxes(ctx) {
    const {win, view, source, target} = ctx;
    const px = (node, name) => parseFloat(win.getComputedStyle(node)[name]) || 0;
    const lineHeight = (node) => px(node, 'lineHeight') || 20;
    const chrome = (node) => node.offsetHeight - node.clientHeight;

    // Sizes both scrollers for the view as it is now; nothing while the view is not shown.
    function fit() {
      if (view.clientHeight <= 0) return;
      let room = view.clientHeight - px(view, 'paddingTop') - px(view, 'paddingBottom');
      if (!source.box.hidden) {
        const lineH = lineHeight(source.text);
        source.text.style.height = 'auto';
        const around = source.box.offsetHeight - source.text.clientHeight;
        const wanted = linesIn(source.text.scrollHeight, lineH);
        const most = linesIn(SOURCE_SHARE * room - around, lineH);
        source.text.style.height = Math.min(wanted, most) * lineH + 'px';
        room -= source.box.offsetHeight + px(view, 'rowGap');
      }
      const lineH = lineHeight(target);
      target.style.height = linesIn(room - chrome(target), lineH) * lineH + 'px';
      settle(source.text);
      settle(target);
    }

    function settle(node) {
      const lineH = lineHeight(node);
      const maxTop = node.scrollHeight - node.clientHeight;
      const top = restingTop(node.scrollTop, lineH, maxTop);
      if (top !== node.scrollTop) node.scrollTop = top;
      node.classList.toggle('more', node.scrollTop < maxTop - 0.5);
    }

    // A scroll by wheel, bar or keys settles on a line once it stops.
    function settleAfterScrolling(node) {
      let timer = 0;
      node.addEventListener('scroll', () => {
        win.clearTimeout(timer);
        timer = win.setTimeout(() => settle(node), SETTLE_MS);
      });
    }

    function install() {
      settleAfterScrolling(source.text);
      settleAfterScrolling(target);
    }

    return {fit, install};
  }

  const api = Object.freeze({linesIn, restingTop, createLineBoxes, SETTLE_MS});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinInplace = Object.assign(root.QuorlinInplace || {}, {lines: api});
  }
})(typeof window !== 'undefined' ? window : globalThis);
