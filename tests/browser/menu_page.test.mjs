// The quick menu's page in Chromium against the shell stub: its entries, pointer and keys,
// the focus loss after the grace time, and what "menu-opened" resets.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, emit, invoked} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const open = (t, options = {}) => harness.open(t, {
  label: 'float_menu', path: '/menu.html', viewport: {width: 252, height: 280},
  ready: () => window.__stub.calls.some((c) => c.kind === 'listen' && c.name === 'menu-opened'), ...options});
const actions = async (page) => (await invoked(page, 'float_menu_action')).map((c) => c.args.action);
const hides = async (page) => (await page.evaluate(() => window.__stub.windowOps())).filter((op) => op === 'hide').length;
const activeEntry = (page) => page.evaluate(() => {
  const on = document.querySelectorAll('.menu-item.is-active');
  return on.length === 1 ? on[0].dataset.action : on.length ? 'several' : null;
});

test('the card: header, five entries in three groups, key hints, quit as a warning', async (t) => {
  const page = await open(t);
  const card = await page.evaluate(() => ({
    title: document.querySelector('.menu-title').textContent,
    badge: document.querySelector('.menu-badge').textContent,
    avatar: document.getElementById('menu-avatar').getAttribute('src'),
    rows: Array.from(document.querySelectorAll('.menu-item, .menu-sep')).map((e) => e.classList.contains('menu-sep') ? '-' :
      [e.dataset.action, e.querySelector('.menu-text').textContent, (e.querySelector('kbd') || {}).textContent || '']),
    warning: document.querySelector('[data-action="quit"]').classList.contains('is-warning'),
    margin: document.getElementById('menu-card').getBoundingClientRect().left,
  }));
  assert.deepEqual(card, {
    title: 'Quorlin 快捷菜单', badge: '运行中', avatar: 'pet/avatars/basic.png',
    rows: [['shot', '截图翻译', 'Alt + D'], ['quick', '速查小窗', 'Alt + Q'], '-', ['main', '显示主窗口', ''],
      ['settings', '偏好设置', ''], '-', ['quit', '退出 Quorlin', '']],
    warning: true, margin: 10,
  });
  await page.assertClean();
});

test('moving onto an entry marks it alone; a click hides the window, then asks for the action', async (t) => {
  const page = await open(t);
  await page.locator('[data-action="main"]').hover();
  assert.equal(await activeEntry(page), 'main');
  await page.locator('[data-action="settings"]').hover();
  assert.equal(await activeEntry(page), 'settings');
  await page.locator('[data-action="settings"]').click();
  assert.deepEqual(await actions(page), ['settings']);
  const order = await page.evaluate(() => window.__stub.calls.filter((c) => c.op === 'hide' || c.cmd === 'float_menu_action')
    .map((c) => c.op || c.cmd));
  assert.deepEqual(order, ['hide', 'float_menu_action']);
});

test('keys: arrows wrap both ways, Enter runs the active entry, Escape closes', async (t) => {
  const page = await open(t);
  await page.keyboard.press('Enter');
  assert.deepEqual(await actions(page), [], 'Enter with no entry active does nothing');
  const steps = [['ArrowDown', 'shot'], ['ArrowDown', 'quick'], ['ArrowUp', 'shot'], ['ArrowUp', 'quit'],
    ['ArrowDown', 'shot']];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await activeEntry(page), expected, key);
  }
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  assert.deepEqual(await actions(page), ['shot', 'close']);
  assert.equal(await hides(page), 2);
  // Arrow up with nothing active: the wrap-around rule picks the fourth entry.
  await emit(page, 'menu-opened', null);
  await page.keyboard.press('ArrowUp');
  assert.equal(await activeEntry(page), 'settings');
});

test('the arrow keys and Enter keep the browser from scrolling or clicking', async (t) => {
  const page = await open(t);
  const prevented = await page.evaluate(() => ['ArrowDown', 'ArrowUp', 'Enter', 'Escape'].map((key) => {
    const event = new KeyboardEvent('keydown', {key, cancelable: true, bubbles: true});
    document.dispatchEvent(event);
    return event.defaultPrevented;
  }));
  assert.deepEqual(prevented, [true, true, true, false]);
});

test('losing the focus closes the menu only after the grace time since it opened', async (t) => {
  const page = await open(t, {clock: true});
  await page.clock.pauseAt(new Date('2030-01-01T00:00:00Z')); // time moves only when told
  await emit(page, 'menu-opened', null);
  await page.clock.runFor(349);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await actions(page), []);
  await page.clock.runFor(1);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await actions(page), ['close']);
  // A new opening starts the grace time again.
  await emit(page, 'menu-opened', null);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await actions(page), ['close']);
});

test('a wall clock set back while the menu is open keeps the grace time to its length', async (t) => {
  const page = await open(t, {clock: true});
  await page.clock.pauseAt(new Date('2030-01-01T08:00:00Z'));
  await emit(page, 'menu-opened', null);
  await page.clock.runFor(100);
  // A clock kept in local time, 8 h ahead, is put right.
  await page.clock.setSystemTime(new Date('2030-01-01T00:00:00.100Z'));
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await actions(page), [], 'still within the grace time');
  await page.clock.runFor(250);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await actions(page), ['close']);
});

test('menu-opened: no entry active, the entrance restarts, the avatar of the stored skin', async (t) => {
  const page = await open(t, {storage: {ql_pet_skin: 'panda'}});
  await page.keyboard.press('ArrowDown');
  assert.equal(await activeEntry(page), 'shot');
  await page.evaluate(() => localStorage.setItem('ql_pet_skin', 'fox'));
  await emit(page, 'menu-opened', null);
  const state = await page.evaluate(() => ({
    entering: document.getElementById('menu-card').classList.contains('is-entering'),
    avatar: document.getElementById('menu-avatar').getAttribute('src'),
  }));
  assert.equal(await activeEntry(page), null);
  assert.deepEqual(state, {entering: true, avatar: 'pet/avatars/fox.png'});
  await page.waitForFunction(() => document.getElementById('menu-avatar').naturalWidth === 128);
  await page.assertClean();
});
