// The page's own title bar (the window has no frame): brand, actions, window buttons, and
// dragging or maximising the window from its empty parts.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const DRAG_THRESHOLD_PX = 3;
  const DESKTOP_ONLY_MS = 2000;

  function wireActions(ctx) {
    const actions = [
      ['btn-float', 'openFloat', '桌面小浮窗仅桌面端可用'],
      ['btn-quick', 'toggleQuick', '速查小窗仅桌面端可用'],
      ['btn-shot', 'shotStart', '截图翻译仅桌面客户端可用'],
    ];
    for (const [id, member, notice] of actions) {
      ctx.el(id).addEventListener('click', () => {
        if (ctx.desktop) ctx.quietly(() => ctx.bridge[member]());
        else ctx.flashStatus(notice, DESKTOP_ONLY_MS);
      });
    }
  }

  function wireWindowButtons(ctx) {
    const maxButton = ctx.el('btn-max');
    const showMaximized = () => ctx.windowOp('isMaximized').then((maximized) => {
      maxButton.classList.toggle('is-maximized', maximized === true);
    });
    const toggleMaximize = () => ctx.windowOp('toggleMaximize').then(showMaximized);
    ctx.el('btn-min').addEventListener('click', () => ctx.windowOp('minimize'));
    maxButton.addEventListener('click', toggleMaximize);
    // The program keeps running in the tray; closing only hides the window.
    ctx.el('btn-close').addEventListener('click', () => ctx.windowOp('hide'));
    // A resize by the window manager (or a maximise from elsewhere) shows in the icon; one
    // query per frame is plenty while the window is being resized.
    let queued = false;
    ctx.win.addEventListener('resize', () => {
      if (queued) return;
      queued = true;
      ctx.win.requestAnimationFrame(() => {
        queued = false;
        showMaximized();
      });
    });
    return toggleMaximize;
  }

  // Pressing the primary button on the bar itself, the brand block or the empty stretch (not
  // on their children) and then moving drags the window. Waiting for the movement keeps a
  // double-click on the bar a double-click.
  function wireDragRegions(ctx, bar) {
    const regions = new Set([bar, ctx.el('brand'), ctx.el('titlebar-stretch')]);
    let armed = null;
    bar.addEventListener('mousedown', (event) => {
      armed = event.button === 0 && regions.has(event.target) ? {x: event.screenX, y: event.screenY} : null;
    });
    ctx.win.addEventListener('mousemove', (event) => {
      if (!armed) return;
      if ((event.buttons & 1) === 0) {
        armed = null;
        return;
      }
      if (Math.abs(event.screenX - armed.x) + Math.abs(event.screenY - armed.y) < DRAG_THRESHOLD_PX) return;
      armed = null;
      ctx.windowOp('startDragging');
    });
    ctx.win.addEventListener('mouseup', () => {
      armed = null;
    });
  }

  main.installTitleBar = function installTitleBar(ctx) {
    const bar = ctx.el('titlebar');
    wireActions(ctx);
    const toggleMaximize = wireWindowButtons(ctx);
    wireDragRegions(ctx, bar);
    bar.addEventListener('dblclick', (event) => {
      if (event.target.closest('button, input, select')) return;
      toggleMaximize();
    });
  };

  // The brand shows the companion's avatar; the drawn mark stands in until the image loads
  // (or when it is missing). The page's load event waits for every image, and WebKit paints
  // the page first once it has loaded: the avatar is asked for only after that, so the window
  // does not stay blank while the image is fetched.
  main.showBrandAvatar = function showBrandAvatar(ctx, skin) {
    const img = ctx.el('brand-avatar');
    const mark = img.parentElement;
    if (img.dataset.watched === undefined) {
      img.dataset.watched = '';
      img.addEventListener('load', () => mark.classList.add('has-avatar'));
      img.addEventListener('error', () => mark.classList.remove('has-avatar'));
    }
    const src = 'pet/avatars/' + skin + '.png';
    const doc = ctx.win && ctx.win.document;
    if (!doc || !doc.readyState || doc.readyState === 'complete') {
      img.src = src;
      return;
    }
    const waiting = img.dataset.avatarAfterLoad !== undefined;
    img.dataset.avatarAfterLoad = src;  // the latest skin asked for before the load wins
    if (!waiting) {
      ctx.win.addEventListener('load', () => {
        img.src = img.dataset.avatarAfterLoad;
        delete img.dataset.avatarAfterLoad;
      }, {once: true});
    }
  };
})(typeof window !== 'undefined' ? window : globalThis);
