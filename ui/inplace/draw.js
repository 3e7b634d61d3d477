// How a translation is laid over the captured picture: the box's theme from the picture under
// the block, the font size that fits the box on the card, and the lines and box of the
// composed picture that "复制译图" copies. Pure: the page brings pixels and measurements.
(function (root) {
  'use strict';

  // The canvas takes no CSS variable: the stack of fonts.css, written out.
  const FONT_FAMILY = '"Noto Sans CJK SC", "Noto Color Emoji", "DejaVu Sans", sans-serif';

  const THEMES = Object.freeze({
    dark: Object.freeze({background: 'rgba(24, 25, 30, 0.94)', composed: 'rgba(24, 25, 30, 0.95)', text: '#f8fafc'}),
    light: Object.freeze({background: 'rgba(255, 255, 255, 0.95)', composed: 'rgba(255, 255, 255, 0.96)',
      text: '#0f172a'}),
  });

  // How far outside a block its background is read: recognised boxes hug their glyphs.
  const RING = 2;

  const luminanceAt = (pixels, at) => 0.299 * pixels[at] + 0.587 * pixels[at + 1] + 0.114 * pixels[at + 2];

  // The luminances on the outline of the block grown by RING pixels, kept inside the picture.
  function ringLuminances(pixels, width, block) {
    const height = Math.floor(pixels.length / 4 / width);
    const left = Math.max(0, Math.floor(block.x) - RING);
    const top = Math.max(0, Math.floor(block.y) - RING);
    const right = Math.min(width - 1, Math.ceil(block.x + block.width) - 1 + RING);
    const bottom = Math.min(height - 1, Math.ceil(block.y + block.height) - 1 + RING);
    const out = [];
    if (left > right || top > bottom) return out;
    const add = (x, y) => out.push(luminanceAt(pixels, (y * width + x) * 4));
    for (let x = left; x <= right; x++) {
      add(x, top);
      if (bottom !== top) add(x, bottom);
    }
    for (let y = top + 1; y < bottom; y++) {
      add(left, y);
      if (right !== left) add(right, y);
    }
    return out;
  }

  function median(values) {
    const sorted = Float64Array.from(values).sort();
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  }

  // pixels: RGBA bytes of the picture at its natural size (or null when they could not be
  // read), width: that size's width. A dark box under light text where the picture under the
  // block is dark. That is its background, read around the block: a single pixel inside it
  // lands on a letter as often as not in dense text. Light where nothing can be read.
  function themeAt(pixels, width, block) {
    if (!pixels || !(width > 0)) return 'light';
    const around = ringLuminances(pixels, width, block);
    if (!around.length) return 'light';
    return median(around) < 128 ? 'dark' : 'light';
  }

  // The estimated width of a text set at size: CJK and other wide scripts take a full em.
  function estimatedWidth(text, size) {
    let width = 0;
    for (let i = 0; i < text.length; i++) width += text.charCodeAt(i) > 255 ? size : 0.58 * size;
    return width;
  }

  // The overlay's font size in CSS pixels for a block of the picture (image pixels W x H)
  // shown at shownW x shownH.
  function overlayFontSize(block, text, {W, H, shownW, shownH}) {
    const boxH = (block.height / H) * (shownH || 200);
    const boxW = (block.width / W) * (shownW || 300);
    let size = Math.max(9.5, Math.min(0.72 * boxH, 32));
    const estimate = estimatedWidth(String(text), size);
    if (estimate > 1.15 * boxW && size > 10) {
      const shrink = Math.max(9.5, (size * boxW) / estimate);
      size = Math.max(9.5, Math.min(size, 1.18 * shrink));
    }
    return Math.round(size * 10) / 10;
  }

  const canvasFont = (size) => '600 ' + size + 'px ' + FONT_FAMILY;

  // The composed picture's text for one block, in canvas pixels. measure(text, font) gives a
  // text's width in that font. Returns {size, font, lines, lineH, bgH}.
  function composedLayout(block, text, measure) {
    let size = Math.max(10, Math.min(0.72 * block.height, 42));
    const maxW = Math.max(24, block.width - 6);
    let font = canvasFont(size);
    if (measure(text, font) > maxW) {
      size = Math.max(9.5, 0.88 * size);
      font = canvasFont(size);
    }
    let lines = [text];
    if (measure(text, font) > maxW) {
      lines = [];
      let line = '';
      for (const ch of Array.from(text)) {
        if (line !== '' && measure(line + ch, font) > maxW) {
          lines.push(line);
          line = ch;
        } else {
          line += ch;
        }
      }
      if (line !== '') lines.push(line);
    }
    const lineH = 1.25 * size;
    const bgH = Math.max(block.height, lines.length * lineH + 4);
    return {size, font, lines, lineH, bgH};
  }

  // Where the source-text tooltip goes for a pointer at (x, y) in a window of winW x winH.
  function tooltipPosition(x, y, winW, winH) {
    let left = x + 12;
    let top = y + 12;
    if (left + 260 > winW) left = x - 260;
    if (top + 60 > winH) top = y - 60;
    return {left: Math.max(8, left), top: Math.max(8, top)};
  }

  const api = Object.freeze({THEMES, FONT_FAMILY, themeAt, estimatedWidth, overlayFontSize, composedLayout,
    canvasFont, tooltipPosition});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinInplace = Object.assign(root.QuorlinInplace || {}, {draw: api});
  }
})(typeof window !== 'undefined' ? window : globalThis);
