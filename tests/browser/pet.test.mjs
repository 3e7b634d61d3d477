// The float page's pet in Chromium on a small fixture page: mounting the stored skin,
// switching through the skin row and the events of other windows, and a skin whose pose
// image is missing.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, emit} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

async function waitUntil(check, what) {
  for (const deadline = Date.now() + 10000; !check();) {
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const open = (t, options = {}) => harness.open(t, {
  label: 'float', path: '/fixtures/pet.html', ready: () => window.__fixtureReady === true, ...options});

// What the ball shows: which renderer, its skin, and whether the pose image really loaded.
const ball = (page) => page.evaluate(() => {
  const sprite = document.querySelector('#ball-pet .sprite-pet');
  const image = sprite && sprite.querySelector('.sprite-pet-image');
  return {
    kind: window.__pet instanceof window.QuorlinPet.SpritePet ? 'sprite' : (window.__pet && window.__pet.icon ? 'icon' : 'none'),
    skin: sprite ? sprite.dataset.skin : null,
    pose: image ? image.getAttribute('src').replace(/^.*\//, '') : null,
    loaded: image ? image.complete && image.naturalWidth === 288 : null,
    icon: !!document.querySelector('#ball-pet svg.ql-ic'),
    bodyIcon: document.body.classList.contains('pet-icon'),
    stored: localStorage.getItem('ql_pet_skin'),
    on: Array.from(document.querySelectorAll('.pet-skin.on')).map((b) => b.dataset.skin),
  };
});

test('the stored skin mounts at load; the skin row lists every skin with the current one marked', async (t) => {
  const page = await open(t, {storage: {ql_pet_skin: 'fox'}});
  await page.waitForFunction(() => document.querySelector('.sprite-pet-image').naturalWidth > 0);
  assert.deepEqual(await ball(page), {kind: 'sprite', skin: 'fox', pose: 'fox_idle.webp', loaded: true, icon: false,
    bodyIcon: false, stored: 'fox', on: ['fox']});
  const row = await page.evaluate(() => ({
    tip: document.getElementById('pet-skins').title,
    buttons: Array.from(document.querySelectorAll('.pet-skin')).map((b) => [b.dataset.skin, b.title, b.innerText.trim()]),
  }));
  assert.equal(row.tip, '选择桌面伙伴形象（悬浮球上右键也可切换）');
  assert.deepEqual(row.buttons.map((b) => b[0]), ['basic', 'cat', 'dragon', 'rabbit', 'panda', 'fox', 'unicorn']);
  assert.deepEqual(row.buttons[1], ['cat', '切换为皇冠小猫', '皇冠小猫']);
  await page.assertClean();
});

test('switching from the icon to an animal and back, through the row and skin-changed', async (t) => {
  const page = await open(t);
  assert.deepEqual(await ball(page), {kind: 'icon', skin: null, pose: null, loaded: null, icon: true, bodyIcon: true,
    stored: null, on: ['basic']});
  await page.locator('.pet-skin[data-skin="fox"]').click();
  await page.waitForFunction(() => localStorage.getItem('ql_pet_skin') === 'fox');
  await page.waitForFunction(() => document.querySelector('.sprite-pet-image').naturalWidth > 0);
  const fox = await ball(page);
  assert.equal(fox.kind, 'sprite');
  assert.equal(fox.pose, 'fox_celebrate.webp', 'a switch makes the new pet happy');
  assert.deepEqual([fox.icon, fox.bodyIcon, fox.on], [false, false, ['fox']]);

  // An animal to another animal keeps the same renderer. The window that sent the event has
  // stored its choice: this page only shows it.
  await page.evaluate(() => { window.__firstSprite = window.__pet; });
  await emit(page, 'skin-changed', 'panda');
  await page.waitForFunction(() => document.querySelector('.sprite-pet').dataset.skin === 'panda');
  assert.equal(await page.evaluate(() => localStorage.getItem('ql_pet_skin')), 'fox');
  assert.equal(await page.evaluate(() => window.__pet === window.__firstSprite), true);
  assert.equal((await ball(page)).skin, 'panda');

  // The id already shown changes nothing, not even the pose.
  await page.evaluate(() => window.__pet.setState('working'));
  await emit(page, 'skin-changed', 'panda');
  await emit(page, 'skin-changed', '');
  await emit(page, 'skin-changed', 'no-such-skin');
  assert.equal((await ball(page)).pose, 'panda_notice.webp');

  await emit(page, 'skin-changed', 'basic');
  await page.waitForFunction(() => !document.querySelector('.sprite-pet'));
  assert.deepEqual(await ball(page), {kind: 'icon', skin: null, pose: null, loaded: null, icon: true, bodyIcon: true,
    stored: 'fox', on: ['basic']});
  assert.equal(await page.evaluate(() => window.__firstSprite._disposed), true);
  await page.assertClean();
});

test('a choice made in another window arrives through the storage event', async (t) => {
  const page = await open(t);
  const other = await page.context().newPage();
  await other.goto(page.url());
  await other.evaluate(() => localStorage.setItem('ql_pet_skin', 'unicorn'));
  await page.waitForFunction(() => document.querySelector('.sprite-pet') && document.querySelector('.sprite-pet').dataset.skin === 'unicorn');
  assert.deepEqual((await ball(page)).on, ['unicorn']);
});

test('a skin whose pose image is missing: the previous skin stays and is not saved', async (t) => {
  const page = await open(t, {storage: {ql_pet_skin: 'cat'}});
  await page.waitForFunction(() => document.querySelector('.sprite-pet-image').naturalWidth > 0);
  const logged = [];
  page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
  await page.route(/animations\/dragon_/, (route) => route.abort());
  assert.equal(await page.evaluate(() => window.__petSwitchSkin('dragon')), false);
  const after = await ball(page);
  assert.deepEqual([after.kind, after.skin, after.pose, after.stored, after.on], ['sprite', 'cat', 'kitten_idle.webp', 'cat', ['cat']]);
  assert.ok(logged.some((text) => text.startsWith('形象加载失败: dragon')), logged.join('\n'));

  // From the icon too: the badge stays.
  await page.evaluate(() => window.__petSwitchSkin('basic'));
  assert.equal(await page.evaluate(() => window.__petSwitchSkin('dragon')), false);
  assert.deepEqual([(await ball(page)).kind, (await ball(page)).stored], ['icon', 'basic']);
});

// Two clicks in quick succession, the first skin's poses slow to arrive: the second click
// wins on the ball, in the row and in storage, also when the first one's images come later.
test('the last of two quick skin clicks wins everywhere, whichever loads first', async (t) => {
  const cases = [
    {name: 'from an animal', stored: 'panda', clicks: ['cat', 'fox'], wins: 'fox'},
    {name: 'from the icon', stored: 'basic', clicks: ['cat', 'fox'], wins: 'fox'},
    {name: 'to the icon', stored: 'panda', clicks: ['cat', 'basic'], wins: 'basic'},
    {name: 'back to the one shown', stored: 'panda', clicks: ['cat', 'panda'], wins: 'panda'},
  ];
  for (const c of cases) {
    const page = await open(t, {storage: {ql_pet_skin: c.stored}});
    if (c.stored !== 'basic') await page.waitForFunction(() => document.querySelector('.sprite-pet-image').naturalWidth > 0);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let asked = 0;
    await page.route(/animations\/kitten_/, async (route) => {
      asked += 1;
      await held;
      await route.continue();
    });
    await page.evaluate(() => { window.__slow = window.__petSwitchSkin('cat'); });
    await waitUntil(() => asked > 0, c.name + ': the first skin asked for');
    const second = await page.evaluate((id) => window.__petSwitchSkin(id), c.clicks[1]);
    assert.equal(second, true, c.name);
    release();
    const first = await page.evaluate(() => window.__slow);
    const after = await ball(page);
    assert.equal(after.kind, c.wins === 'basic' ? 'icon' : 'sprite', c.name);
    if (c.wins !== 'basic') assert.equal(after.skin, c.wins, c.name);
    assert.deepEqual([after.stored ?? 'basic', after.on], [c.wins, [c.wins]], c.name);
    assert.equal(first, false, c.name + ': the first click gives way');
  }
});

test('a stored id that is no skin shows the icon and stays stored; a missing avatar shows the glyph', async (t) => {
  const page = await harness.open(t, {label: 'float', path: '/fixtures/pet.html', ready: () => window.__fixtureReady === true,
    storage: {ql_pet_skin: 'griffin'}});
  const shown = await ball(page);
  assert.deepEqual([shown.kind, shown.stored, shown.on], ['icon', 'griffin', ['basic']]);
  await page.route(/avatars\/rabbit\.png/, (route) => route.abort());
  await page.evaluate(() => window.__petSwitchSkin('dragon'));
  await page.waitForFunction(() => document.querySelector('.pet-skin[data-skin="rabbit"] .pet-skin-glyph'));
  assert.equal(await page.locator('.pet-skin[data-skin="rabbit"] .pet-skin-glyph').innerText(), '🐰');
});

test('the icon keeps a look until the next state; love is happy; pause and resume do nothing', async (t) => {
  const page = await open(t);
  const looks = () => page.evaluate(() => document.querySelector('svg.ql-ic').getAttribute('class'));
  await page.evaluate(() => window.__pet.setState('excited'));
  assert.equal(await looks(), 'ql-ic ql-ic-excited');
  await page.evaluate(() => window.__petSetVisible(false));
  await page.evaluate(() => window.__pet.showLove());
  assert.equal(await looks(), 'ql-ic ql-ic-happy');
  await page.evaluate(() => window.__pet.setState('idle'));
  assert.equal(await looks(), 'ql-ic');
});

test('hiding and showing the ball pauses and resumes the sprite pet', async (t) => {
  const page = await open(t, {storage: {ql_pet_skin: 'rabbit'}});
  await page.evaluate(() => window.__petSetVisible(false));
  assert.match(await page.evaluate(() => document.querySelector('.sprite-pet').className), /is-paused/);
  await page.evaluate(() => window.__petSetVisible(true));
  assert.doesNotMatch(await page.evaluate(() => document.querySelector('.sprite-pet').className), /is-paused/);
});

test('a blink shows the sleep pose over the pose image and hides it again, the pose image untouched', async (t) => {
  const page = await open(t, {storage: {ql_pet_skin: 'panda'}});
  await page.waitForFunction(() => document.querySelector('.sprite-pet-blink').complete &&
      document.querySelector('.sprite-pet-blink').naturalWidth === 288);
  const shown = () => page.evaluate(() => ({
    pose: getComputedStyle(document.querySelector('.sprite-pet-image')).visibility,
    blink: getComputedStyle(document.querySelector('.sprite-pet-blink')).visibility,
    blinkSrc: document.querySelector('.sprite-pet-blink').getAttribute('src').replace(/^.*\//, ''),
    poseSrc: document.querySelector('.sprite-pet-image').getAttribute('src').replace(/^.*\//, ''),
  }));
  assert.deepEqual(await shown(), {pose: 'visible', blink: 'hidden', blinkSrc: 'panda_sleep.webp', poseSrc: 'panda_idle.webp'});
  await page.evaluate(() => document.querySelector('.sprite-pet').classList.add('is-blinking'));
  assert.deepEqual(await shown(), {pose: 'hidden', blink: 'visible', blinkSrc: 'panda_sleep.webp', poseSrc: 'panda_idle.webp'});
  await page.evaluate(() => document.querySelector('.sprite-pet').classList.remove('is-blinking'));
  assert.equal((await shown()).blink, 'hidden');
});

// Every skin on the ball, idle and working, on a light and a dark desktop: each pose image
// loads; with QL_SCREENSHOT_DIR set, one picture per skin and desktop for review.
test('every skin shows its idle and working poses on the ball', async (t) => {
  const page = await open(t, {viewport: {width: 420, height: 260}});
  await page.evaluate(() => { document.getElementById('pet-skins').style.display = 'none'; });
  const dir = process.env.QL_SCREENSHOT_DIR;
  for (const id of ['basic', 'cat', 'dragon', 'rabbit', 'panda', 'fox', 'unicorn']) {
    if (id !== 'basic') assert.equal(await page.evaluate((s) => window.__petSwitchSkin(s), id), true, id);
    for (const dark of [false, true]) {
      await page.evaluate((on) => document.body.classList.toggle('dark', on), dark);
      for (const state of ['idle', 'working']) {
        await page.evaluate((s) => window.__pet.setState(s), state);
        if (id !== 'basic') {
          await page.waitForFunction(() => {
            const image = document.querySelector('.sprite-pet-image');
            return image.complete && image.naturalWidth === 288;
          });
        }
        if (dir) {
          // The picture after the pose's fade-in.
          await page.waitForFunction(() => !document.querySelector('.is-pose-entering'));
          await page.locator('#ball').screenshot({path: `${dir}/pet-${id}-${state}-${dark ? 'dark' : 'light'}.png`});
        }
      }
    }
  }
  await page.assertClean();
});
