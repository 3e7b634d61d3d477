// The captured picture on the card: shown where it was selected, the translations laid over
// it in boxes whose colour and font suit the picture under each block, and the composed
// picture with the translations drawn in.
(function (root) {
  'use strict';

  const BOX_FLASH_MS = 900;

  // ctx: {win, doc, draw, copyText(text)}
  function createPictureView(ctx) {
    const {win, doc, draw} = ctx;
    const el = (id) => doc.getElementById(id);
    const picture = el('shot');
    const layer = el('overlay-layer');
    const tip = el('tip');
    let sampler = null;

    const pictureLoaded = () => picture.complete && picture.naturalWidth > 0 && !!picture.getAttribute('src');

    function setPicture(src) {
      if (src) {
        if (picture.getAttribute('src') !== src) picture.src = src;
      } else {
        picture.removeAttribute('src');
      }
    }

    // At its natural size on the screen (so it lies over what was selected), smaller when the
    // card cannot hold it.
    function layoutPicture() {
      const box = el('picture');
      if (!pictureLoaded()) return;
      const stage = el('stage');
      const dpr = win.devicePixelRatio || 1;
      const w = picture.naturalWidth;
      const h = picture.naturalHeight;
      let scale = 1 / dpr;
      if (stage.clientWidth > 0 && stage.clientHeight > 0) {
        scale = Math.min(scale, stage.clientWidth / w, stage.clientHeight / h);
      }
      box.style.width = w * scale + 'px';
      box.style.height = h * scale + 'px';
    }

    // Resolves once the picture has loaded or failed to (a picture that cannot show must not
    // keep its text from being translated).
    function whenPictureReady() {
      if (!picture.getAttribute('src') || picture.complete) return Promise.resolve();
      return new Promise((resolve) => {
        picture.addEventListener('load', resolve, {once: true});
        picture.addEventListener('error', resolve, {once: true});
      });
    }

    // The picture's RGBA bytes at its natural size, or null.
    function pixelsOf(canvas, context) {
      try {
        canvas.width = picture.naturalWidth;
        canvas.height = picture.naturalHeight;
        context.drawImage(picture, 0, 0);
        return context.getImageData(0, 0, canvas.width, canvas.height).data;
      } catch (e) {
        return null;
      }
    }

    function samplePixels() {
      if (!sampler) {
        const canvas = doc.createElement('canvas');
        sampler = {canvas, context: canvas.getContext('2d', {willReadFrequently: true})};
      }
      return pixelsOf(sampler.canvas, sampler.context);
    }

    function showTip(event, source) {
      tip.replaceChildren();
      const head = doc.createElement('b');
      head.textContent = '原文:';
      const hint = doc.createElement('div');
      hint.textContent = '(点击复制)';
      tip.append(head, doc.createElement('br'), doc.createTextNode(source), hint);
      tip.hidden = false;
      const at = draw.tooltipPosition(event.clientX, event.clientY, win.innerWidth, win.innerHeight);
      tip.style.left = at.left + 'px';
      tip.style.top = at.top + 'px';
    }

    function flashCopied(box) {
      const flash = doc.createElement('span');
      flash.className = 'flash';
      flash.textContent = '已复制';
      box.appendChild(flash);
      win.setTimeout(() => flash.remove(), BOX_FLASH_MS);
    }

    // blocks: in image pixels of a picture W x H, each with its translation.
    function renderOverlay(blocks, W, H) {
      clearOverlay();
      if (!blocks.length || !pictureLoaded()) return;
      const pixels = samplePixels();
      const shown = {W, H, shownW: picture.clientWidth, shownH: picture.clientHeight};
      for (const block of blocks) {
        if (!block.translation) continue;
        const theme = draw.THEMES[draw.themeAt(pixels, picture.naturalWidth, block)];
        const box = doc.createElement('div');
        box.className = 'box';
        box.textContent = block.translation;
        Object.assign(box.style, {
          left: (block.x / W) * 100 + '%',
          top: (block.y / H) * 100 + '%',
          width: (block.width / W) * 100 + '%',
          minHeight: (block.height / H) * 100 + '%',
          background: theme.background,
          color: theme.text,
          fontSize: draw.overlayFontSize(block, block.translation, shown) + 'px',
        });
        box.addEventListener('mousemove', (event) => showTip(event, String(block.text || '')));
        box.addEventListener('mouseleave', () => { tip.hidden = true; });
        box.addEventListener('click', () => {
          ctx.copyText(block.translation);
          flashCopied(box);
        });
        layer.appendChild(box);
      }
    }

    // The picture at its natural size with the blocks' translations drawn in, as a PNG address.
    function composePicture(blocks) {
      const canvas = doc.createElement('canvas');
      const context = canvas.getContext('2d');
      const pixels = pixelsOf(canvas, context);
      const measure = (text, font) => {
        context.font = font;
        return context.measureText(text).width;
      };
      for (const block of blocks) {
        if (!block.translation) continue;
        const theme = draw.THEMES[draw.themeAt(pixels, canvas.width, block)];
        const layout = draw.composedLayout(block, block.translation, measure);
        context.save();
        context.fillStyle = theme.composed;
        context.shadowColor = 'rgba(0, 0, 0, 0.2)';
        context.shadowBlur = 4;
        context.beginPath();
        if (typeof context.roundRect === 'function') context.roundRect(block.x, block.y, block.width, layout.bgH, 4);
        else context.rect(block.x, block.y, block.width, layout.bgH);
        context.fill();
        context.restore();
        context.fillStyle = theme.text;
        context.font = layout.font;
        context.textAlign = 'center';
        context.textBaseline = 'middle';
        const cx = block.x + block.width / 2;
        if (layout.lines.length === 1) {
          context.fillText(layout.lines[0], cx, block.y + layout.bgH / 2);
        } else {
          layout.lines.forEach((line, i) => {
            context.fillText(line, cx, block.y + layout.lineH / 2 + 2 + i * layout.lineH);
          });
        }
      }
      return canvas.toDataURL('image/png');
    }


    function clearOverlay() {
      layer.replaceChildren();
      tip.hidden = true;
    }

    const setLayerClass = (name, on) => layer.classList.toggle(name, on);

    picture.addEventListener('load', layoutPicture);
    return {setPicture, pictureLoaded, layoutPicture, whenPictureReady, renderOverlay, clearOverlay, composePicture,
      setLayerClass};
  }

  const api = Object.freeze({createPictureView});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinInplace = Object.assign(root.QuorlinInplace || {}, api);
  }
})(typeof window !== 'undefined' ? window : globalThis);
