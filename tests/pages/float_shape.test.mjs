import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {createShape, WAIT} = require('../../ui/float/shape.js');

// A scripted desktop: one monitor, the window's place, the pointer; every move is recorded
// and lands at once, as the native side's dock information then reports it.
// keepInside: set_float_mode pulls the resized window back inside the monitor, as the
// native side does.
function rig({x = 500, y = 500, size = 96, sf = 1, monitor = [0, 0, 1920, 1080], ballSize, keepInside = false} = {}) {
  const world = {x, y, width: size, height: size, sf, cx: -100, cy: -100, down: false,
    inWindow: false, moves: [], sizes: [], modes: [], drags: 0, menus: 0, quick: 0, t: 1000,
    pendingSample: null, loves: 0};
  const [mL, mT, mR, mB] = monitor;
  const info = () => ({x: world.x, y: world.y, width: world.width, height: world.height, sf: world.sf,
    mL, mT, mR, mB, cx: world.cx, cy: world.cy, cursorInWindow: world.inWindow, mouseDown: world.down});
  const bridge = {
    getFloatDockInfo: () => {
      if (world.holdSamples) return new Promise((resolve) => { world.pendingSample = () => resolve(info()); });
      return Promise.resolve(info());
    },
    setFloatMode: async (mode, sz) => {
      world.modes.push([mode, sz]);
      if (mode === 'panel') { world.width = 340 * world.sf; world.height = 400 * world.sf; }
      if (keepInside) {
        world.x = Math.max(mL, Math.min(mR - world.width, world.x));
        world.y = Math.max(mT, Math.min(mB - world.height, world.y));
      }
    },
    showFloatMenu: async () => { world.menus += 1; },
    toggleQuick: async () => { world.quick += 1; },
  };
  const own = {
    outerPosition: async () => ({x: world.x, y: world.y}),
    setPosition: async (p) => { world.moves.push([p.x, p.y]); world.x = p.x; world.y = p.y; },
    setSize: async (s) => { world.sizes.push([s.width, s.height]); world.width = s.width * world.sf; world.height = s.height * world.sf; },
    startDragging: async () => { world.drags += 1; },
  };
  const docks = [];
  const shape = createShape({
    bridge, own, now: () => world.t,
    physicalPosition: (px, py) => ({x: px, y: py}),
    logicalSize: (w, h) => ({width: w, height: h}),
    view: {showShape() {}, setDock: (edge) => docks.push(edge), focusInput() {}, settingsOpen: () => false, closeSettings() {}},
    pet: {showLove: () => { world.loves += 1; }, setVisible() {}},
  }, ballSize === undefined ? {} : {ballSize});
  const tick = async (n = 1) => {
    for (let i = 0; i < n; i++) {
      world.t += 120;
      await shape.tryDock();
    }
  };
  return {world, shape, tick, docks};
}

async function ready(r) {
  await r.shape.setMode('ball');
  r.world.t += WAIT.collapse + 1;  // the start's collapse wait is over
}

test('docking table: a ball left near each edge docks there with the peek visible', async () => {
  const cases = [
    {name: 'left', x: 30, y: 500, expected: [-17, 500]},
    {name: 'right', x: 1920 - 96 - 30, y: 500, expected: [1841, 500]},
    {name: 'top', x: 700, y: 20, expected: [700, -17]},
    {name: 'bottom', x: 700, y: 1080 - 96 - 10, expected: [700, 1001]},
    {name: 'left wins a tie with top', x: 20, y: 20, expected: [-17, 20]},
  ];
  for (const c of cases) {
    const r = rig({x: c.x, y: c.y});
    await ready(r);
    await r.tick(4);  // one sample sets the place, three still samples dock
    assert.deepEqual(r.world.moves.at(-1), c.expected, c.name);
    assert.equal(r.shape.state.docked, true, c.name);
    assert.equal(r.shape.state.dockedEdge, c.name.split(' ')[0], c.name);
  }
});

test('a ball 70 px from every edge never docks; 64 px is the limit', async () => {
  const far = rig({x: 70, y: 70, monitor: [0, 0, 96 + 140, 96 + 140]});
  await ready(far);
  await far.tick(10);
  assert.equal(far.shape.state.docked, false);
  const near = rig({x: 64, y: 300});
  await ready(near);
  await near.tick(4);
  assert.equal(near.shape.state.dockedEdge, 'left');
});

test('a top/bottom tie docks to the top', async () => {
  const r = rig({x: 900, y: 50, monitor: [0, 0, 1920, 196]});
  await ready(r);
  await r.tick(4);
  assert.equal(r.shape.state.dockedEdge, 'top');
});

test('dropped by a drag at the right edge at scale 1.5 with the cursor on it: docks after two still samples', async () => {
  const r = rig({x: 1000, y: 300, size: 144, sf: 1.5, ballSize: 96});
  await ready(r);
  r.shape.ballPress({button: 0, detail: 1, screenX: 10, screenY: 10});
  r.shape.pointerMove({screenX: 20, screenY: 10});
  assert.equal(r.world.drags, 1);
  r.world.down = true;
  await r.tick();
  // The window manager moved it to 20 px from the right edge; the button goes up there.
  r.world.x = 1920 - 144 - 20;
  r.world.down = false;
  r.world.inWindow = true;
  await r.tick();  // release noticed; place sampled
  await r.tick(1);
  assert.equal(r.shape.state.docked, false);
  await r.tick(1);
  assert.equal(r.shape.state.docked, true);
  assert.deepEqual(r.world.moves.at(-1), [1920 - 118, 300]);
});

test('the cursor resting on an undragged ball keeps it from docking', async () => {
  const r = rig({x: 10, y: 300});
  await ready(r);
  r.world.inWindow = true;
  await r.tick(20);
  assert.equal(r.shape.state.docked, false);
  r.world.inWindow = false;
  await r.tick(3);
  assert.equal(r.shape.state.docked, false, 'still within the 2.2 s hover wait');
  r.world.t += WAIT.hover;
  await r.tick(4);
  assert.equal(r.shape.state.docked, true);
});

test('clicking a docked ball undocks it with a margin, and it stays for 6 s', async () => {
  const r = rig({x: 1920 - 96 - 20, y: 300, sf: 1});
  await ready(r);
  await r.tick(4);
  assert.equal(r.shape.state.dockedEdge, 'right');
  r.shape.ballPress({button: 0, detail: 1, screenX: 1900, screenY: 340});
  r.shape.pointerRelease({button: 0});
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(r.shape.state.docked, false);
  assert.deepEqual(r.world.moves.at(-1), [1920 - 96 - 10, 300]);
  await r.tick(40);  // 4.8 s
  assert.equal(r.shape.state.docked, false);
  await r.tick(12);
  assert.equal(r.shape.state.docked, true);
});

test('a right click opens the quick menu and holds docking off for 8 s', async () => {
  const r = rig({x: 10, y: 300});
  await ready(r);
  r.shape.contextMenu();
  assert.equal(r.world.menus, 1);
  await r.tick(60);  // 7.2 s
  assert.equal(r.shape.state.docked, false);
  await r.tick(10);
  assert.equal(r.shape.state.docked, true);
});

test('a double click toggles the quick window; its first click already shows love', async () => {
  const r = rig();
  await ready(r);
  r.shape.ballPress({button: 0, detail: 1, screenX: 5, screenY: 5});
  r.shape.pointerRelease({button: 0});
  r.shape.ballPress({button: 0, detail: 2, screenX: 5, screenY: 5});
  r.shape.pointerRelease({button: 0});
  assert.equal(r.world.loves, 1);
  assert.equal(r.world.quick, 1);
});

test('panel from a docked ball and back without moving: the ball returns to preDockPos', async () => {
  const r = rig({x: 1920 - 96 - 3, y: 300});
  await ready(r);
  await r.tick(4);
  assert.equal(r.shape.state.docked, true);
  await r.shape.setMode('panel');
  assert.equal(r.shape.state.docked, false);
  await r.shape.setMode('ball');
  assert.deepEqual(r.world.moves.at(-1), [1920 - 96 - 8, 300]);  // at least 8 px inside
});

test('collapsing a panel that the user dragged more than 12 px leaves the ball there', async () => {
  const r = rig({x: 500, y: 300});
  await ready(r);
  await r.shape.setMode('panel');
  r.world.x += 13;
  const moves = r.world.moves.length;
  await r.shape.setMode('ball');
  assert.equal(r.world.moves.length, moves);
  assert.deepEqual(r.world.modes.at(-1), ['ball', 96]);
  assert.deepEqual(r.world.sizes.at(-1), [96, 96]);
});

// The panel opened again while it is open (a second drop or paste, Alt+X, a double copy):
// the ball still comes back to where it was before the first opening.
test('opening the open panel again keeps the ball\'s place to come back to', async () => {
  const cases = [
    {name: 'docked at the right edge', x: 1920 - 96 - 3, y: 300, dock: true, back: [1920 - 96 - 8, 300]},
    {name: 'undocked near the corner, the panel pulled inside', x: 1700, y: 900, back: [1700, 900]},
    {name: 'two openings at once', x: 1700, y: 900, back: [1700, 900], together: true},
  ];
  for (const c of cases) {
    const r = rig({x: c.x, y: c.y, keepInside: true});
    await ready(r);
    if (c.dock) await r.tick(4);
    else r.world.inWindow = true;  // the cursor on the ball keeps it undocked
    assert.equal(r.shape.state.docked, !!c.dock, c.name);
    if (c.together) {
      await Promise.all([r.shape.setMode('panel'), r.shape.setMode('panel')]);
    } else {
      await r.shape.setMode('panel');
      assert.deepEqual([r.world.width, r.world.height], [340, 400], c.name);
      await r.shape.setMode('panel');
    }
    await r.shape.setMode('ball');
    assert.deepEqual([r.world.x, r.world.y], c.back, c.name);
  }
  // A panel the user moved, then opened again: the ball stays where the panel went.
  const r = rig({x: 500, y: 300, keepInside: true});
  await ready(r);
  await r.shape.setMode('panel');
  r.world.x += 100;
  await r.shape.setMode('panel');
  const moves = r.world.moves.length;
  await r.shape.setMode('ball');
  assert.equal(r.world.moves.length, moves, 'no move back');
  assert.deepEqual([r.world.x, r.world.y], [600, 300]);
});

test('a sample still pending never docks a ball grabbed meanwhile', async () => {
  const r = rig({x: 10, y: 300});
  await ready(r);
  await r.tick(3);  // two still samples so far: the next one would dock
  r.world.holdSamples = true;
  r.world.t += 120;
  const step = r.shape.tryDock();
  await r.tick(2);  // ticks while the sample is out are skipped, not doubled
  r.shape.ballPress({button: 0, detail: 1, screenX: 30, screenY: 340});
  r.world.pendingSample();
  await step;
  assert.equal(r.shape.state.docked, false);
  assert.equal(r.world.moves.length, 0);
});

test('resizing the ball while the panel is open waits for the collapse', async () => {
  const r = rig();
  await ready(r);
  await r.shape.setMode('panel');
  const sizes = r.world.sizes.length;
  await r.shape.setBallSize(120);
  assert.equal(r.world.sizes.length, sizes);
  await r.shape.setMode('ball');
  assert.deepEqual(r.world.sizes.at(-1), [120, 120]);
  assert.deepEqual(r.world.modes.at(-1), ['ball', 120]);
});
