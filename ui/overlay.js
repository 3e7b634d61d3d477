// The selection overlay: a frozen picture of the monitor under a dark mask, a rectangle
// dragged with the left button, sent to shot_region; Escape or a tiny rectangle cancels.
(function (root) {
  'use strict';

  const MIN_SIDE = 8;
  const HINT_MS = 5000;
  const SEND_DELAY_MS = 180;

  // The rectangle between the press and the pointer, whatever the drag's direction.
  function rectBetween(sx, sy, cx, cy) {
    return {x: Math.min(sx, cx), y: Math.min(sy, cy), w: Math.abs(cx - sx), h: Math.abs(cy - sy)};
  }

  // The size label sits above the box when there is room, else below it.
  function labelTop(y, h) {
    return y > 28 ? y - 24 : y + h + 6;
  }

  function storedShotMode(storage) {
    try {
      const settings = JSON.parse(storage.getItem('ql_settings'));
      if (settings && typeof settings.shotMode === 'string' && settings.shotMode) {
        return settings.shotMode;
      }
    } catch (e) {
      // A damaged record falls back to the default.
    }
    return 'image';
  }

  function start(win) {
    const doc = win.document;
    const mask = doc.getElementById('mask');
    const hint = doc.getElementById('hint');
    const box = doc.getElementById('box');
    const size = doc.getElementById('size');
    let dragging = false;
    let sx = 0;
    let sy = 0;

    win.setTimeout(() => hint.remove(), HINT_MS);
    const bridge = win.quorlin;
    if (bridge && bridge.shotBackdrop) {
      bridge.shotBackdrop().then((image) => {
        if (image) doc.body.style.backgroundImage = `url("${image}")`;
      }).catch(() => {});
    }

    function drawAt(cx, cy) {
      const r = rectBetween(sx, sy, cx, cy);
      box.style.left = `${r.x}px`;
      box.style.top = `${r.y}px`;
      box.style.width = `${r.w}px`;
      box.style.height = `${r.h}px`;
      size.style.left = `${r.x}px`;
      size.style.top = `${labelTop(r.y, r.h)}px`;
      size.textContent = `${r.w} × ${r.h}`;
    }

    doc.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      dragging = true;
      sx = e.clientX;
      sy = e.clientY;
      box.style.display = 'block';
      size.style.display = 'block';
      mask.style.display = 'none';
      drawAt(e.clientX, e.clientY);
    });
    doc.addEventListener('mousemove', (e) => {
      if (dragging) drawAt(e.clientX, e.clientY);
    });
    doc.addEventListener('mouseup', () => {
      if (!dragging) return;
      dragging = false;
      const x = Math.trunc(parseFloat(box.style.left) || 0);
      const y = Math.trunc(parseFloat(box.style.top) || 0);
      const width = Math.trunc(parseFloat(box.style.width) || 0);
      const height = Math.trunc(parseFloat(box.style.height) || 0);
      if (width < MIN_SIDE || height < MIN_SIDE) {
        win.quorlin.shotCancel();
        return;
      }
      box.style.display = 'none';
      size.style.display = 'none';
      doc.body.style.cursor = 'default';
      const shotMode = storedShotMode(win.localStorage);
      const dpr = win.devicePixelRatio || 1;
      win.setTimeout(() => {
        win.quorlin.shotRegion({x, y, width, height, dpr, shotMode});
      }, SEND_DELAY_MS);
    });
    doc.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') win.quorlin.shotCancel();
    });
  }

  const api = {rectBetween, labelTop, storedShotMode, start};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof document !== 'undefined' && document.getElementById('box')) {
    start(root);
    root.__qlAppReady = true;
  }
})(typeof window !== 'undefined' ? window : globalThis);
