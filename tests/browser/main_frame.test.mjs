// The main page's frame in Chromium against a stub of the shell: title bar, start, views,
// native events and the quick window's mode.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, stored, invoked, emit} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const windowOps = (page) => page.evaluate(() => window.__stub.windowOps());
// The page's commands, but for the usage reports it sends (for every user) through cloud_fetch.
const commands = (page) => page.evaluate(() => window.__stub.calls.filter((c) => c.kind === 'invoke' &&
    !(c.cmd === 'cloud_fetch' && c.args.url.endsWith('/api/v1/track'))).map((c) => c.cmd));
const usageReports = (page) => page.evaluate(() => window.__stub.calls.filter((c) => c.cmd === 'cloud_fetch' &&
    c.args.url.endsWith('/api/v1/track')).map((c) => c.args.body.kind));

// Presses near the element's left edge (or its right edge, where the brand has no child).
async function dragFrom(page, selector, {button = 'left', atEnd = false} = {}) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(atEnd ? box.x + box.width - 3 : box.x + 4, box.y + box.height / 2);
  await page.mouse.down({button});
  await page.mouse.move(box.x + 40, box.y + box.height / 2 + 6, {steps: 4});
  await page.mouse.up({button});
}

test('title-bar buttons call the own-window operations and the desktop commands', async (t) => {
  const page = await harness.open(t);
  await page.getByRole('button', {name: '最小化'}).click();
  await page.getByRole('button', {name: '最大化 / 还原'}).click();
  await page.waitForFunction(() => document.getElementById('btn-max').classList.contains('is-maximized'));
  await page.getByRole('button', {name: '关闭 (托盘后台运行)'}).click();
  assert.deepEqual((await windowOps(page)).filter((op) => op !== 'isMaximized'), ['minimize', 'toggleMaximize', 'hide']);

  await page.getByRole('button', {name: '桌面小浮球 (Alt+F)'}).click();
  await page.getByRole('button', {name: '速查小窗 (Alt+Q)'}).click();
  await page.getByRole('button', {name: '截图 OCR 翻译 (Alt+D)'}).click();
  // (The main window's automatic update check may fall in between.)
  const sent = (await commands(page)).filter((c) => c !== 'check_app_update');
  assert.deepEqual(sent.slice(0, 2), ['set_clip_mode', 'get_autostart'], 'what the page sends at its start');
  assert.deepEqual(sent.slice(2), ['open_float', 'toggle_quick_cmd', 'shot_start']);
  assert.deepEqual(await usageReports(page), ['app_launch']);
  await page.assertClean();
});

test('double-click and drag on the title bar: only its empty parts count', async (t) => {
  const page = await harness.open(t);
  const maximizeToggles = async () => (await windowOps(page)).filter((op) => op === 'toggleMaximize').length;
  await page.locator('#titlebar-stretch').dblclick();
  assert.equal(await maximizeToggles(), 1);
  await page.locator('.brand-name').dblclick();
  assert.equal(await maximizeToggles(), 2, 'anywhere on the bar but a button');
  await page.locator('#btn-settings').dblclick();
  await page.locator('#btn-min').dblclick();
  assert.equal(await maximizeToggles(), 2, 'not on a button');

  const drags = async () => (await windowOps(page)).filter((op) => op === 'startDragging').length;
  await dragFrom(page, '#titlebar-stretch');
  assert.equal(await drags(), 1);
  await dragFrom(page, '#brand', {atEnd: true});
  assert.equal(await drags(), 2);
  await dragFrom(page, '.brand-name');
  await dragFrom(page, '#btn-quick');
  await dragFrom(page, '#titlebar-stretch', {button: 'right'});
  assert.equal(await drags(), 2, 'children of the regions, buttons and other buttons do not drag');
  // A press without movement is no drag (a click or a double-click stays one).
  await page.locator('#titlebar-stretch').click();
  assert.equal(await drags(), 2);
  await page.assertClean();
});

test('start: stored engine migrated, targets filled, chips marked, clip mode sent, ready', async (t) => {
  const page = await harness.open(t, {storage: {
    ql_settings: {engine: 'mymemory', targetLang: 'xx', clipMode: 'always', profile: 'academic'},
    ql_history: [{src: 'a', dst: 'b', engine: 'e', to: 'en', time: 1}],
  }});
  assert.deepEqual(await stored(page, 'ql_settings'),
      {engine: 'google', targetLang: 'xx', clipMode: 'always', profile: 'academic'});
  assert.equal(await page.locator('#target-lang').inputValue(), 'zh-CN', 'an unknown code shows the first');
  assert.equal(await page.locator('[data-engine].active').getAttribute('data-engine'), 'google');
  assert.equal(await page.locator('[data-profile].active').getAttribute('data-profile'), 'academic');
  assert.deepEqual((await invoked(page, 'set_clip_mode')).map((c) => c.args), [{mode: 'always'}]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'source-text');
  assert.equal(await page.evaluate(() => document.body.classList.contains('quick')), false);
  for (const name of ['switchView', 'doTranslate', 'showShotImage', 'copyText', 'friendlyTranslationError',
    'setTranslationBusy']) {
    assert.equal(await page.evaluate((n) => typeof window[n], name), 'function', name);
  }
  await page.assertClean();
});

// The load event waits for every image, and the first paint for the load: the brand's avatar
// is asked for only once the page has loaded, and it is the stored skin's.
test('start: the brand avatar is fetched after the page has loaded and shows the stored skin', async (t) => {
  const page = await harness.open(t, {storage: {ql_pet_skin: 'fox'}});
  await page.waitForFunction(() => document.getElementById('brand-avatar').parentElement.classList.contains('has-avatar'));
  const timing = await page.evaluate(() => ({
    loaded: performance.getEntriesByType('navigation')[0].loadEventStart,
    avatars: performance.getEntriesByType('resource').filter((e) => e.name.includes('/pet/avatars/'))
        .map((e) => ({name: e.name.replace(/^.*\/avatars\//, ''), start: e.startTime})),
  }));
  const brand = timing.avatars.filter((a) => a.name === 'fox.png');
  assert.ok(brand.length >= 1, JSON.stringify(timing));
  assert.ok(timing.loaded > 0 && brand.every((a) => a.start >= timing.loaded), JSON.stringify(timing));
  assert.match(await page.locator('#brand-avatar').getAttribute('src'), /pet\/avatars\/fox\.png$/);
  await page.assertClean();
});

test('a first start uses the defaults and sends the default clip mode', async (t) => {
  const page = await harness.open(t);
  assert.equal(await page.locator('#target-lang').inputValue(), 'zh-CN');
  assert.equal(await page.locator('[data-engine].active').getAttribute('data-engine'), 'google');
  assert.equal(await page.locator('[data-profile].active').getAttribute('data-profile'), 'general');
  assert.deepEqual((await invoked(page, 'set_clip_mode')).map((c) => c.args), [{mode: 'double_c'}]);
  assert.equal(await stored(page, 'ql_settings'), null, 'nothing is written until something changes');
  await page.assertClean();
});

test('views: one at a time, the naming controls marked; the later views say they are coming', async (t) => {
  const page = await harness.open(t);
  const shown = () => page.locator('.view:not([hidden])').evaluateAll((vs) => vs.map((v) => v.id));
  const active = () => page.locator('[data-view].active').evaluateAll((cs) => cs.map((c) => c.dataset.view));
  assert.deepEqual(await shown(), ['view-translate']);
  for (const [control, view] of [['.nav-tab[data-view="history"]', 'history'], ['#btn-settings', 'settings'],
    ['#btn-account', 'account'], ['.nav-tab[data-view="fav"]', 'fav'], ['.nav-tab[data-view="translate"]', 'translate']]) {
    await page.locator(control).click();
    assert.deepEqual(await shown(), ['view-' + view]);
    assert.deepEqual(await active(), [view]);
  }
  assert.equal(await text(page, '#btn-account .account-label'), '登录');
  await page.assertClean();
});

test('native events: only main acts; texts arrive untrimmed; blank ones are dropped', async (t) => {
  const page = await harness.open(t, {clock: true});
  await page.locator('.nav-tab[data-view="history"]').click();
  await emit(page, 'translate-text', '  划词的文字\n');
  assert.equal(await page.locator('#source-text').inputValue(), '  划词的文字\n');
  assert.equal(await text(page, '#char-count'), '8 字');
  assert.equal(await page.locator('#view-translate').isVisible(), true);
  await emit(page, 'clipboard-changed', 'copied twice');
  await emit(page, 'translate-text', '   ');
  await emit(page, 'clipboard-changed', null);
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.text), ['划词的文字', 'copied twice']);

  await emit(page, 'shot-pending', '正在识别截图文字…');
  assert.equal(await text(page, '#status'), '正在识别截图文字…');
  assert.equal(await page.locator('#shot-pane').isHidden(), true, 'a text payload shows no image');
  const image = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
  await emit(page, 'shot-pending', {height: 1, image, msg: '识别中', shotMode: 'panel', width: 1});
  assert.equal(await text(page, '#status'), '识别中');
  assert.equal(await page.locator('#shot-pane').isVisible(), true);
  assert.equal(await page.locator('#panels').getAttribute('class'), 'panels with-shot');
  await page.getByRole('button', {name: '隐藏'}).click();
  assert.equal(await page.locator('#shot-pane').isHidden(), true);
  assert.equal(await page.locator('#panels').getAttribute('class'), 'panels');

  await emit(page, 'shot-error', '截图失败：无法读取屏幕');
  assert.equal(await text(page, '#status'), '截图失败：无法读取屏幕');
  await page.clock.runFor(3000);
  await page.evaluate(() => { document.getElementById('status').textContent = 'something else'; });
  await page.clock.runFor(2100);
  assert.equal(await text(page, '#status'), '', 'emptied 5 s later whatever it showed');

  await emit(page, 'nav-settings', null);
  assert.equal(await page.locator('#view-settings').isVisible(), true);
  // In main, Escape does nothing; gaining the focus keeps the quick window out of the way.
  await page.keyboard.press('Escape');
  assert.equal((await invoked(page, 'hide_quick')).length, 0);
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  assert.equal((await invoked(page, 'hide_quick')).length, 1);
  await page.assertClean();
});

test('quick mode: compact, ignores the main window\'s events, Escape hides, translates the clipboard', async (t) => {
  const page = await harness.open(t, {label: 'quick', viewport: {width: 500, height: 380},
    replies: {read_clipboard: {value: '  clipboard text '}, net_translate: {value: {text: '剪贴板文字', detected: 'en', engine: '免费翻译'}}}});
  assert.equal(await page.evaluate(() => document.body.classList.contains('quick')), true);
  for (const selector of ['.sidebar', '.titlebar-actions', '.tb-separator', '.version-badge', '.hint', '#btn-swap']) {
    assert.equal(await page.locator(selector).isHidden(), true, selector);
  }
  for (const selector of ['#btn-min', '#btn-max', '#btn-close', '#source-text', '#output', '#btn-go']) {
    assert.equal(await page.locator(selector).isVisible(), true, selector);
  }
  assert.equal((await page.locator('#titlebar').boundingBox()).height, 34);
  const [source, target] = await Promise.all(['.source-pane', '.target-pane'].map((s) => page.locator(s).boundingBox()));
  assert.ok(Math.abs(source.width - target.width) < 1 && source.y === target.y, 'side by side in equal halves');

  await page.waitForFunction(() => document.getElementById('output').textContent === '剪贴板文字');
  assert.equal(await page.locator('#source-text').inputValue(), '  clipboard text ');
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.text), ['clipboard text']);

  await emit(page, 'translate-text', 'meant for main');
  await emit(page, 'clipboard-changed', 'meant for main');
  await emit(page, 'shot-pending', 'meant for main');
  await emit(page, 'shot-error', 'meant for main');
  await emit(page, 'nav-settings', null);
  assert.equal(await page.locator('#source-text').inputValue(), '  clipboard text ');
  assert.equal((await invoked(page, 'net_translate')).length, 1);
  assert.equal(await text(page, '#status'), '完成');
  assert.equal(await page.locator('#view-translate').isVisible(), true);

  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  assert.equal((await invoked(page, 'hide_quick')).length, 0, 'only main hides the quick window on focus');
  await page.locator('#target-lang').focus();
  await page.keyboard.press('Escape');
  assert.equal((await invoked(page, 'hide_quick')).length, 1, 'Escape anywhere hides it');
  await page.assertClean();
});

test('quick mode: a failed or blank clipboard read is ignored', async (t) => {
  for (const reply of [{error: 'no text on the clipboard'}, {value: '  \n'}]) {
    const page = await harness.open(t, {label: 'quick', replies: {read_clipboard: reply}});
    assert.deepEqual(await commands(page), ['set_clip_mode', 'read_clipboard']);
    assert.equal(await text(page, '#status'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'source-text');
    await page.assertClean();
  }
});

// Where the window is too narrow for a row of scene chips beside the engines, the scenes are
// one list: the tool bar stays one row and both text areas keep room for two lines.
test('narrow windows: the scenes become one list that works like the chips; the text areas stay usable', async (t) => {
  const cases = [
    {label: 'quick', viewport: {width: 360, height: 240}, list: true},
    {label: 'quick', viewport: {width: 500, height: 380}, list: true},
    {label: 'main', viewport: {width: 980, height: 600}, list: false},
  ];
  for (const {label, viewport, list} of cases) {
    const name = `${label} ${viewport.width}x${viewport.height}`;
    const page = await harness.open(t, {label, viewport, replies: {net_translate: {value: {text: '译文', detected: 'en', engine: '免费翻译'}}}});
    assert.equal(await page.locator('#profile-select').isVisible(), list, name);
    for (const chip of await page.locator('[data-profile]').all()) assert.equal(await chip.isVisible(), !list, name);
    if (list) assert.ok((await page.locator('.toolbar').boundingBox()).height <= 34, `${name}: one tool-bar row`);
    const room = await page.evaluate(() => ['source-text', 'output'].map((id) => {
      const element = document.getElementById(id);
      const style = getComputedStyle(element);
      const inner = element.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      return inner / parseFloat(style.lineHeight);
    }));
    assert.ok(room.every((lines) => lines >= 2), `${name}: lines of room ${room}`);
    if (process.env.QL_SCREENSHOT_DIR) {
      await page.screenshot({path: `${process.env.QL_SCREENSHOT_DIR}/browser-${label}-${viewport.width}x${viewport.height}.png`});
    }
    if (!list) continue;

    assert.deepEqual(await page.locator('#profile-select option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])),
        [['general', '🌐 通用'], ['ecommerce', '🛒 电商出海'], ['academic', '🎓 学术论文'], ['developer', '💻 代码出海']]);
    assert.equal(await page.locator('#profile-select').inputValue(), 'general');
    await page.locator('#source-text').fill('hello');
    await page.locator('#profile-select').selectOption('academic');
    assert.equal((await stored(page, 'ql_settings')).profile, 'academic');
    assert.equal(await page.locator('[data-profile="academic"]').getAttribute('aria-pressed'), 'true');
    assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.settings.profile).slice(-1), ['academic']);
    await page.assertClean();
  }
});

test('quick mode: shown again, the last text is selected in the focused source, so typing replaces it', async (t) => {
  const setVisibility = (page, state) => page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => s});
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  const page = await harness.open(t, {label: 'quick'});
  await page.locator('#source-text').fill('last look-up');
  await page.locator('#output').focus();
  await setVisibility(page, 'hidden');
  await setVisibility(page, 'visible');
  assert.deepEqual(await page.evaluate(() => {
    const s = document.getElementById('source-text');
    return [document.activeElement.id, s.selectionStart, s.selectionEnd];
  }), ['source-text', 0, 'last look-up'.length]);
  await page.keyboard.type('next');
  assert.equal(await page.locator('#source-text').inputValue(), 'next');

  // The main window keeps its caret where the user left it.
  const main = await harness.open(t);
  await main.locator('#source-text').fill('main text');
  await main.locator('#source-text').evaluate((s) => s.setSelectionRange(4, 4));
  await setVisibility(main, 'hidden');
  await setVisibility(main, 'visible');
  assert.deepEqual(await main.locator('#source-text').evaluate((s) => [s.selectionStart, s.selectionEnd]), [4, 4]);
  await page.assertClean();
  await main.assertClean();
});
