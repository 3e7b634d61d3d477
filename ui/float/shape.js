// The float page's shape: the ball or the panel, the ball's own mouse handling, and docking
// the ball at screen edges. Every desktop call goes through `env`, so node tests drive it with
// a clock and a scripted shell of their own.
(function (root) {
  'use strict';

  const SNAP_PX = 64;
  const PEEK_RATIO = 0.82;
  const DOCK_TICK_MS = 120;
  const EDGE_MARGIN = 4;
  const PEEK_FLOOR = 52;
  const DRAG_START_PX = 4;
  const MOVED_PANEL_PX = 12;
  const WAIT = Object.freeze({collapse: 1200, hover: 2200, undock: 6000, menu: 8000});
  const EDGES = ['left', 'right', 'top', 'bottom'];

  const R = (v) => Math.floor(v + 0.5);
  const clamp = (v, a, b) => Math.max(a, Math.min(b, v));

  function ballSizeOf(settings) {
    const n = Number(settings && settings.ballSize);
    return Number.isFinite(n) && n !== 0 ? n : 96;
  }

  // env: {bridge, own, now, physicalPosition(x, y), logicalSize(w, h), view, pet}
  //   own: the page's window handle (outerPosition, setSize, setPosition, startDragging)
  //   view: {showShape(ball), setDock(edge or null), focusInput(), settingsOpen(), closeSettings()}
  //   pet: {showLove(), setVisible(visible)}, each call only made when present
  function createShape(env, settings) {
    const s = {
      ballMode: false,
      ballSize: ballSizeOf(settings),
      docked: false,
      dockedEdge: null,
      preDockPos: null,
      dockCooldownUntil: 0,
      justDragged: false,
      lastPos: null,
      stillCount: 0,
      pressInfo: null,
      busyDocking: false,
      ballPos: null,
      panelOpenPos: null,
      sampling: false,  // a dock sample is on its way
      pressSerial: 0,   // counts presses, so a sample can tell one began while it waited
    };
    const pet = env.pet || {};

    async function outerPosition() {
      try {
        const p = await env.own.outerPosition();
        return {x: p.x, y: p.y};
      } catch (e) {
        return null;
      }
    }

    async function moveTo(x, y) {
      await env.own.setPosition(env.physicalPosition(x, y));
    }

    function setDock(edge) {
      s.docked = edge !== null;
      s.dockedEdge = edge;
      env.view.setDock(edge);
    }

    async function applyBallSize() {
      if (!s.ballMode) return;
      try {
        await env.own.setSize(env.logicalSize(s.ballSize, s.ballSize));
      } catch (e) {
        // the native side keeps its size
      }
    }

    async function setMode(mode) {
      const ball = mode === 'ball';
      // Only the ball becoming the panel takes the places to come back to: opening the open
      // panel again (a second drop or paste, Alt+X, a double copy) would take the panel's own
      // corner as the ball's place, and a moved panel's place as where it opened. Decided
      // before the first wait, so two openings close together are one change of shape.
      const becomesPanel = !ball && s.ballMode;
      s.ballMode = ball;
      if (becomesPanel) {
        s.ballPos = s.docked && s.preDockPos ? s.preDockPos : await outerPosition();
        setDock(null);
      }
      env.view.showShape(ball);
      try {
        await env.bridge.setFloatMode(mode, ball ? s.ballSize : null);
      } catch (e) {
        // the window keeps its shape
      }
      if (!ball) {
        if (becomesPanel) s.panelOpenPos = await outerPosition();
      } else {
        await applyBallSize();
        if (s.ballPos) {
          const now = await outerPosition();
          const moved = s.panelOpenPos && now &&
              (Math.abs(now.x - s.panelOpenPos.x) > MOVED_PANEL_PX ||
               Math.abs(now.y - s.panelOpenPos.y) > MOVED_PANEL_PX);
          if (!moved) {
            try {
              await moveTo(s.ballPos.x, s.ballPos.y);
            } catch (e) {
              // stays where the panel was
            }
          }
        }
        s.ballPos = null;
        s.panelOpenPos = null;
        s.dockCooldownUntil = env.now() + WAIT.collapse;
        s.stillCount = 0;
      }
      if (typeof pet.setVisible === 'function') pet.setVisible(ball);
      if (!ball) env.view.focusInput();
    }

    function endOfDrag() {
      s.justDragged = true;
      s.dockCooldownUntil = 0;
      s.stillCount = 0;
    }

    async function tryDock() {
      if (!s.ballMode || s.busyDocking || s.sampling) return;
      const pressSerial = s.pressSerial;
      let info;
      s.sampling = true;
      try {
        info = await env.bridge.getFloatDockInfo();
      } catch (e) {
        return;
      } finally {
        s.sampling = false;
      }
      if (!info || !s.ballMode || s.busyDocking) return;
      // A press that began while the sample was on its way is newer than the sample.
      if (pressSerial !== s.pressSerial) {
        s.stillCount = 0;
        return;
      }
      if (s.pressInfo && !info.mouseDown) {
        if (s.pressInfo.dragging) endOfDrag();
        s.pressInfo = null;
      }
      if (s.pressInfo || info.mouseDown) {
        s.stillCount = 0;
        return;
      }
      if (s.docked) return;
      const sf = info.sf || 1;
      const {x, y, width, height, mL, mT, mR, mB} = info;
      const dist = {left: x - mL, right: mR - (x + width), top: y - mT, bottom: mB - (y + height)};
      const d = Math.min(dist.left, dist.right, dist.top, dist.bottom);
      const now = env.now();
      if (info.cursorInWindow && !(s.justDragged && d <= 28 * sf)) {
        s.dockCooldownUntil = Math.max(s.dockCooldownUntil, now + WAIT.hover);
        s.stillCount = 0;
        return;
      }
      if (!s.justDragged && now < s.dockCooldownUntil) {
        s.stillCount = 0;
        return;
      }
      if (s.lastPos && Math.abs(x - s.lastPos.x) <= 1 && Math.abs(y - s.lastPos.y) <= 1) {
        s.stillCount += 1;
      } else {
        s.lastPos = {x, y};
        s.stillCount = 0;
        return;
      }
      if (s.stillCount < (s.justDragged ? 2 : 3)) return;
      if (d > SNAP_PX * sf) {
        s.justDragged = false;
        return;
      }
      const edge = EDGES.find((e) => dist[e] === d);
      const peek = R(Math.max(PEEK_FLOOR, s.ballSize * PEEK_RATIO) * sf);
      let nx = x, ny = y;
      if (edge === 'left') {
        nx = mL - (width - peek);
        ny = clamp(y, mT + EDGE_MARGIN, mB - height - EDGE_MARGIN);
      } else if (edge === 'right') {
        nx = mR - peek;
        ny = clamp(y, mT + EDGE_MARGIN, mB - height - EDGE_MARGIN);
      } else if (edge === 'top') {
        ny = mT - (height - peek);
        nx = clamp(x, mL + EDGE_MARGIN, mR - width - EDGE_MARGIN);
      } else {
        ny = mB - peek;
        nx = clamp(x, mL + EDGE_MARGIN, mR - width - EDGE_MARGIN);
      }
      s.busyDocking = true;
      const inset = R(8 * sf);
      s.preDockPos = {x: clamp(x, mL + inset, mR - width - inset),
        y: clamp(y, mT + inset, mB - height - inset)};
      s.justDragged = false;
      s.stillCount = 0;
      setDock(edge);
      try {
        await moveTo(R(nx), R(ny));
        s.lastPos = {x: R(nx), y: R(ny)};
      } catch (e) {
        setDock(null);
      } finally {
        s.busyDocking = false;
      }
    }

    async function undock(fromClick) {
      if (!s.docked || s.busyDocking) return;
      s.busyDocking = true;
      const edge = s.dockedEdge;
      setDock(null);
      s.justDragged = false;
      s.stillCount = 0;
      s.dockCooldownUntil = env.now() + WAIT.undock;
      try {
        const info = await env.bridge.getFloatDockInfo();
        const sf = info.sf || 1;
        const margin = R(10 * sf);
        let nx = info.x, ny = info.y;
        if (edge === 'left' || info.x < info.mL) nx = info.mL + margin;
        else if (edge === 'right' || info.x + info.width > info.mR) nx = info.mR - info.width - margin;
        if (edge === 'top' || info.y < info.mT) ny = info.mT + margin;
        else if (edge === 'bottom' || info.y + info.height > info.mB) ny = info.mB - info.height - margin;
        await moveTo(R(nx), R(ny));
        s.lastPos = {x: R(nx), y: R(ny)};
      } catch (e) {
        // stays where it is
      } finally {
        s.busyDocking = false;
      }
      return fromClick;
    }

    // Ball mouse handling; positions are the events' screen coordinates.
    function ballPress(event) {
      if (event.button !== 0) return;
      s.pressSerial += 1;
      if (event.detail >= 2) {
        s.pressInfo = null;
        env.bridge.toggleQuick().catch(() => {});
        return;
      }
      s.pressInfo = {x: event.screenX, y: event.screenY, wasDocked: s.docked, dragging: false};
    }

    function pointerMove(event) {
      const press = s.pressInfo;
      if (!press || press.dragging) return;
      if (Math.abs(event.screenX - press.x) < DRAG_START_PX &&
          Math.abs(event.screenY - press.y) < DRAG_START_PX) return;
      press.dragging = true;
      s.justDragged = true;
      if (s.docked) setDock(null);
      env.own.startDragging().catch(() => {});
    }

    function pointerRelease(event) {
      if (event && event.button !== undefined && event.button !== 0) return;
      const press = s.pressInfo;
      if (!press) return;
      if (press.dragging) {
        endOfDrag();
      } else if (press.wasDocked) {
        undock(true);
      } else if (typeof pet.showLove === 'function') {
        pet.showLove();
      }
      s.pressInfo = null;
    }

    function contextMenu() {
      s.dockCooldownUntil = env.now() + WAIT.menu;
      env.bridge.showFloatMenu().catch(() => {});
    }

    function escape() {
      if (env.view.settingsOpen()) env.view.closeSettings();
      else if (!s.ballMode) setMode('ball');
    }

    function setBallSize(size) {
      s.ballSize = size;
      return applyBallSize();
    }

    return {state: s, setMode, applyBallSize, setBallSize, tryDock, undock, ballPress,
      pointerMove, pointerRelease, contextMenu, escape};
  }

  const api = {createShape, ballSizeOf, SNAP_PX, PEEK_RATIO, DOCK_TICK_MS, WAIT};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    root.QuorlinFloat = Object.assign(root.QuorlinFloat || {}, api);
  }
})(typeof window !== 'undefined' ? window : globalThis);
