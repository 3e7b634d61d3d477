// The pet's state and timer rules, with node's mock timers and a small stand-in for the DOM.
import {test, beforeEach, afterEach, mock} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {readFileSync} from 'node:fs';

const require = createRequire(import.meta.url);
const skins = require('../../ui/pet/skins.js');
const {createStore} = require('../../ui/store.js');
const {SpritePet} = require('../../ui/pet/sprite_pet.js');
const {ICON_MARKUP} = require('../../ui/pet/pet_icon.js');

class FakeElement {
  constructor(tag) {
    this.tagName = tag;
    this.children = [];
    this.parent = null;
    this.dataset = {};
    this.classes = new Set();
    const classes = this.classes;
    this.classList = {
      add: (...names) => names.forEach((n) => classes.add(n)),
      remove: (...names) => names.forEach((n) => classes.delete(n)),
      contains: (n) => classes.has(n),
      toggle: (n, on) => (on ? classes.add(n) : classes.delete(n)),
    };
  }
  get className() { return [...this.classes].join(' '); }
  set className(text) { this.classes.clear(); text.split(/\s+/).filter(Boolean).forEach((n) => this.classes.add(n)); }
  get offsetWidth() { return 96; }
  append(...children) { for (const c of children) { c.parent = this; this.children.push(c); } }
  replaceChildren(...children) { this.children = []; this.append(...children); }
  remove() { if (this.parent) this.parent.children = this.parent.children.filter((c) => c !== this); this.parent = null; }
}
const fakeDocument = {createElement: (tag) => new FakeElement(tag)};

// Loads answer at once; a path in `broken` fails.
function loader(broken = new Set()) {
  const asked = [];
  const load = (src) => { asked.push(src); return broken.has(src) ? Promise.reject(new Error('missing ' + src)) : Promise.resolve(); };
  return {load, asked};
}

const fox = skins.findSkin('fox');
const pose = (name) => skins.posePath(fox, name);

async function makePet(options = {}) {
  const container = new FakeElement('div');
  const pet = new SpritePet(container, {skin: fox, document: fakeDocument, loadImage: loader().load, random: () => 0, ...options});
  await pet.ready;
  return {pet, container};
}

beforeEach(() => mock.timers.enable({apis: ['setTimeout']}));
afterEach(() => mock.timers.reset());

test('the tables: seven skins in order, every state has a pose, four temporary states', () => {
  assert.deepEqual(skins.SKINS.map((s) => s.id), ['basic', 'cat', 'dragon', 'rabbit', 'panda', 'fox', 'unicorn']);
  assert.equal(skins.SKINS[0].icon, true);
  assert.equal(skins.findSkin('rabbit').animation, 'pet/animations/bunny');
  assert.equal(skins.findSkin('cat').avatar, 'pet/avatars/cat.png');
  assert.deepEqual(Object.values(skins.PET_STATE), ['idle', 'excited', 'working', 'happy', 'sad', 'sleep']);
  assert.equal(skins.STATE_POSE.working, 'notice');
  assert.deepEqual(skins.TEMPORARY_STATE_MS, {excited: 1800, happy: 2200, sad: 1800, love: 2200});
  for (const frozen of [skins.SKINS, skins.PET_STATE, skins.STATE_POSE, skins.TEMPORARY_STATE_MS]) assert.ok(Object.isFrozen(frozen));
});

test('the stored skin: a plain id through the store, "basic" when missing or unreadable, a refusal told', async () => {
  const map = new Map();
  const storage = {getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v)};
  assert.equal(skins.loadSkinPref(storage), 'basic');
  await skins.saveSkinPref('panda', createStore({storage, desktop: false, sealer: null}));
  assert.equal(map.get('ql_pet_skin'), 'panda');
  assert.equal(skins.loadSkinPref(storage), 'panda');
  const refusing = {getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); }};
  assert.equal(skins.loadSkinPref(refusing), 'basic');
  const fullDisk = createStore({storage, desktop: false, sealer: null, takesWrite: () => Promise.reject('磁盘空间不足')});
  await assert.rejects(skins.saveSkinPref('fox', fullDisk), {name: 'StorageRefused', reason: '磁盘空间不足'});
  assert.equal(map.get('ql_pet_skin'), 'panda');
});

test('a new pet builds its elements and shows the idle pose of its skin', async () => {
  const {pet, container} = await makePet();
  assert.equal(container.children[0], pet.root);
  assert.equal(pet.root.className, 'sprite-pet sprite-pet-idle is-native-animation');
  assert.equal(pet.root.dataset.skin, 'fox');
  assert.equal(pet.image.src, pose('idle'));
  assert.equal(pet.image.alt, '蜜桃小狐');
  assert.equal(pet.image.draggable, false);
  assert.equal(pet.bubble.className, 'sprite-pet-bubble');
});

test('love shows its pose and returns to idle after 2200 ms; a new state cancels the return', async () => {
  const {pet} = await makePet();
  pet.showLove();
  assert.equal(pet.image.src, pose('love'));
  mock.timers.tick(2199);
  assert.equal(pet.state, 'love');
  mock.timers.tick(1);
  assert.equal(pet.state, 'idle');
  assert.equal(pet.image.src, pose('idle'));

  pet.showLove();
  mock.timers.tick(1000);
  pet.setState('working');
  mock.timers.tick(5000);
  assert.equal(pet.state, 'working');
  assert.equal(pet.image.src, pose('notice'));
  assert.ok(pet.bubble.classList.contains('is-visible'));
  pet.setState('sad');
  assert.ok(!pet.bubble.classList.contains('is-visible'));
  assert.equal(pet.root.className, 'sprite-pet sprite-pet-sad is-native-animation');
  mock.timers.tick(1800);
  assert.equal(pet.state, 'idle');
});

test('a state without a pose changes nothing', async () => {
  const {pet} = await makePet();
  pet.setState('working');
  const before = [pet.state, pet.root.className, pet.image.src, pet.bubble.className];
  for (const name of ['dancing', '', 'constructor', 'toString', undefined]) pet.setState(name);
  assert.deepEqual([pet.state, pet.root.className, pet.image.src, pet.bubble.className], before);
});

test('the pose change is marked for 300 ms', async () => {
  const {pet} = await makePet();
  pet.setState('excited');
  assert.ok(pet.image.classList.contains('is-pose-entering'));
  mock.timers.tick(299);
  assert.ok(pet.image.classList.contains('is-pose-entering'));
  mock.timers.tick(1);
  assert.ok(!pet.image.classList.contains('is-pose-entering'));
});

test('an idle pet blinks with the sleep pose for 125 ms and fidgets, both again later', async () => {
  const {pet} = await makePet({random: () => 0.5});
  // The blink frame is the sleep pose, shown over the pose image while the root is blinking;
  // the pose image itself keeps its source (and its place in the animation).
  assert.equal(pet.blinkImage.src, pose('sleep'));
  mock.timers.tick(2800 + 1600 - 1);
  assert.ok(!pet.root.classList.contains('is-blinking'));
  mock.timers.tick(1);
  assert.ok(pet.root.classList.contains('is-blinking'));
  assert.equal(pet.image.src, pose('idle'));
  mock.timers.tick(125);
  assert.ok(!pet.root.classList.contains('is-blinking'));
  mock.timers.tick(4400);
  assert.ok(pet.root.classList.contains('is-blinking'), 'the next blink');
  mock.timers.tick(125);
  // The first fidget: 7800 + 3100 ms after the start.
  mock.timers.tick(7800 + 3100 - 2 * 4400 - 2 * 125 - 1);
  assert.ok(!pet.root.classList.contains('is-fidget'));
  mock.timers.tick(1);
  assert.ok(pet.root.classList.contains('is-fidget'));
  mock.timers.tick(950);
  assert.ok(!pet.root.classList.contains('is-fidget'));
});

test('a busy pet neither blinks nor fidgets', async () => {
  const {pet} = await makePet();
  pet.setState('working');
  mock.timers.tick(60000);
  assert.equal(pet.image.src, pose('notice'));
  assert.ok(!pet.root.classList.contains('is-fidget'));
});

test('a paused pet neither blinks nor fidgets; setState still changes the pose and keeps is-paused', async () => {
  const {pet} = await makePet();
  pet.pause();
  assert.ok(pet.root.classList.contains('is-paused'));
  const seen = new Set();
  for (let t = 0; t < 60000; t += 25) {
    mock.timers.tick(25);
    seen.add(pet.image.src);
    assert.ok(!pet.root.classList.contains('is-fidget') && !pet.root.classList.contains('is-blinking'));
  }
  assert.deepEqual([...seen], [pose('idle')]);
  pet.setState('excited');
  assert.equal(pet.image.src, pose('wave'));
  assert.equal(pet.root.className, 'sprite-pet sprite-pet-excited is-native-animation is-paused');
  mock.timers.tick(1800);
  assert.equal(pet.state, 'idle');
  assert.ok(pet.root.classList.contains('is-paused'));
  pet.resume();
  assert.ok(!pet.root.classList.contains('is-paused'));
  mock.timers.tick(6000);
  assert.ok(pet.root.classList.contains('is-blinking'), 'blinking again once resumed');
});

test('a pause during a blink opens the eyes again', async () => {
  const {pet} = await makePet();
  mock.timers.tick(2800);
  assert.ok(pet.root.classList.contains('is-blinking'));
  pet.pause();
  assert.equal(pet.image.src, pose('idle'));
  assert.ok(!pet.root.classList.contains('is-blinking'));
});

test('setSkin: a skin without animation or a destroyed pet gives false; a missing pose rejects and keeps the skin', async () => {
  const broken = new Set([skins.posePath(skins.findSkin('panda'), 'idle')]);
  const {pet} = await makePet({loadImage: loader(broken).load});
  assert.equal(await pet.setSkin(skins.findSkin('basic')), false);
  await assert.rejects(pet.setSkin(skins.findSkin('panda')));
  assert.equal(pet.skin.id, 'fox');
  assert.equal(pet.image.src, pose('idle'));
  assert.equal(pet.blinkImage.src, pose('sleep'));
  assert.equal(await pet.setSkin(skins.findSkin('cat')), true);
  assert.equal(pet.image.src, 'pet/animations/kitten_idle.webp');
  assert.equal(pet.blinkImage.src, 'pet/animations/kitten_sleep.webp', 'the blink frame follows the skin');
  pet.destroy();
  assert.equal(await pet.setSkin(skins.findSkin('fox')), false);
});

test('setSkin loads the pose of the current state and requests all six poses', async () => {
  const {load, asked} = loader();
  const {pet} = await makePet({loadImage: load});
  pet.setState('working');
  asked.length = 0;
  assert.equal(await pet.setSkin('dragon'), true);
  assert.equal(asked[0], 'pet/animations/dragon_notice.webp');
  assert.deepEqual(asked.slice(1).sort(), skins.POSES.map((p) => `pet/animations/dragon_${p}.webp`).sort());
  assert.equal(pet.image.src, 'pet/animations/dragon_notice.webp');
});

test('destroy stops every timer and removes the root', async () => {
  const {pet, container} = await makePet();
  pet.showLove();
  pet.destroy();
  assert.deepEqual(container.children, []);
  mock.timers.tick(60000);
  assert.equal(pet.state, 'love');
  pet.setState('working');
  assert.equal(pet.state, 'love');
});

// The badge on the ball and the program's icon are one drawing.
test('the basic badge draws what icons/quorlin.svg draws', () => {
  const shapes = (svg) => svg.replace(/<!--[\s\S]*?-->/g, '').replace(/<svg[^>]*>|<\/svg>/g, '').replace(/\s+/g, ' ').trim();
  const icon = readFileSync(new URL('../../icons/quorlin.svg', import.meta.url), 'utf8');
  assert.equal(shapes(ICON_MARKUP), shapes(icon));
  assert.match(ICON_MARKUP, /^<svg class="ql-ic"[^>]* viewBox="0 0 1024 1024"/);
});
