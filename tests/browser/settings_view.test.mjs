// The settings view in Chromium against a stub of the shell: what each card stores in
// `ql_settings` and which commands it sends.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, stored, invoked, flush} from './lib/harness.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const SETTINGS = {engine: 'google', targetLang: 'ja', clipboardWatch: false, syncBase: 'https://sync.example',
  deeplKey: 'dk-stored', openaiKey: '', openaiBase: 'https://ai.example/v1', openaiModel: 'deepseek-chat',
  profile: 'academic', glossary: [{src: 'a', dst: 'b'}, {src: 'c', dst: 'd=e'}], clipMode: 'off', shotMode: 'panel',
  ballSize: 120};

async function openSettings(t, options = {}) {
  const page = await harness.open(t, {storage: {ql_settings: SETTINGS}, ...options,
    replies: {get_autostart: {value: true}, set_clip_mode: {value: null}, ...(options.replies || {})}});
  // Paused, so only runFor moves the page's time, however slow the machine is.
  if (options.clock) await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.locator('#btn-settings').click();
  return page;
}

// Settings as the page stores them: the two keys are sealed, so they are compared by presence.
async function storedPlain(page) {
  const s = await stored(page, 'ql_settings');
  for (const key of ['deeplKey', 'openaiKey']) {
    if (typeof s[key] === 'string' && s[key].startsWith('qlenc1:')) s[key] = 'sealed';
  }
  return s;
}

async function screenshot(page, name) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  const {width, height} = page.viewportSize();
  await page.screenshot({path: `${dir}/browser-${name}-${width}x${height}.png`});
}

test('entering the view fills every field from the page\'s copy, the box from get_autostart', async (t) => {
  const page = await openSettings(t);
  const values = await page.evaluate(() => ['set-deepl-key', 'set-openai-key', 'set-openai-base', 'set-openai-model',
    'set-profile', 'set-clip-mode', 'set-shot-mode', 'set-glossary'].map((id) => document.getElementById(id).value));
  assert.deepEqual(values, ['dk-stored', '', 'https://ai.example/v1', 'deepseek-chat', 'academic', 'off', 'panel',
    'a = b\nc = d=e']);
  assert.equal(await text(page, '#glossary-badge'), '2 个术语已启用');
  assert.equal(await page.locator('#set-autostart').isChecked(), true);
  assert.ok((await invoked(page, 'get_autostart')).length >= 2, 'asked at start and on entry');
  assert.equal(await page.locator('#set-deepl-key').getAttribute('type'), 'password');
  const titles = await page.locator('#view-settings .card-title').allInnerTexts();
  assert.deepEqual(titles, ['翻译引擎与 AI 配置', '行业场景与专有术语库 (Glossary)', '桌面伙伴形象', '桌面功能', '关于与更新']);
  assert.deepEqual(await page.locator('#set-clip-mode option').evaluateAll((os) => os.map((o) => o.value)),
      ['double_c', 'off', 'always']);
  assert.deepEqual(await page.locator('#set-shot-mode option').evaluateAll((os) => os.map((o) => o.value)),
      ['image', 'inplace', 'panel']);
  assert.deepEqual(await page.locator('#model-suggestions option').evaluateAll((os) => os.map((o) => o.value)),
      ['deepseek-chat', 'deepseek-reasoner', 'gpt-4o-mini', 'gpt-4o', 'claude-3-5-sonnet-20241022',
        'gemini-1.5-flash', 'gemini-2.0-flash', 'qwen-plus', 'glm-4-flash', 'moonshot-v1-8k']);
  for (const viewport of [{width: 980, height: 640}, {width: 760, height: 480}]) {
    await page.setViewportSize(viewport);
    for (const card of ['engines', 'glossary', 'skins', 'desktop', 'about', 'save']) {
      await page.locator('#card-' + card).evaluate((c) => c.scrollIntoView({block: 'start'}));
      await screenshot(page, 'settings-' + card);
    }
  }
  await page.assertClean();
});

test('a get_autostart answer that is not true leaves the box unchecked; a failure leaves it as it was', async (t) => {
  const page = await openSettings(t, {replies: {get_autostart: {value: 'yes'}}});
  assert.equal(await page.locator('#set-autostart').isChecked(), false);
  const failing = await openSettings(t, {replies: {get_autostart: {error: 'no'}}});
  assert.equal(await failing.locator('#set-autostart').isChecked(), false);
});

test('the show buttons, the provider presets and the model tags fill fields and store nothing', async (t) => {
  const page = await openSettings(t);
  const reveal = page.locator('[data-reveal="set-openai-key"]');
  await reveal.click();
  assert.equal(await page.locator('#set-openai-key').getAttribute('type'), 'text');
  assert.deepEqual([await reveal.innerText(), await reveal.getAttribute('aria-label')], ['隐藏', '隐藏密钥']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'set-openai-key');
  await reveal.click();
  assert.deepEqual([await reveal.innerText(), await reveal.getAttribute('aria-label')], ['显示', '显示密钥']);

  // The model holds "deepseek-chat": only the base changes.
  await page.getByRole('button', {name: 'OpenAI 官方'}).click();
  assert.equal(await page.locator('#set-openai-base').inputValue(), 'https://api.openai.com/v1');
  assert.equal(await page.locator('#set-openai-model').inputValue(), 'deepseek-chat');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'set-openai-base');
  await page.locator('#set-openai-model').fill('gpt-4o-mini');
  await page.getByRole('button', {name: '阿里通义千问'}).click();
  assert.equal(await page.locator('#set-openai-model').inputValue(), 'qwen-plus');
  await page.locator('#set-openai-model').fill('');
  await page.getByRole('button', {name: '智谱清言'}).click();
  assert.deepEqual([await page.locator('#set-openai-base').inputValue(), await page.locator('#set-openai-model').inputValue()],
      ['https://open.bigmodel.cn/api/paas/v4', 'glm-4-flash']);
  await page.getByRole('button', {name: 'Claude 3.5'}).click();
  assert.equal(await page.locator('#set-openai-model').inputValue(), 'claude-3-5-sonnet-20241022');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'set-openai-model');
  assert.deepEqual(await stored(page, 'ql_settings'), SETTINGS, 'nothing stored before Save');
  await page.assertClean();
});

test('profile, clip mode and shot mode are stored when chosen; clip mode is sent to native code', async (t) => {
  const page = await openSettings(t);
  await page.locator('#set-profile').selectOption('developer');
  assert.equal((await stored(page, 'ql_settings')).profile, 'developer');
  assert.equal(await page.locator('[data-profile="developer"]').getAttribute('aria-pressed'), 'true');
  assert.equal((await invoked(page, 'net_translate')).length, 0);

  const sentBefore = (await invoked(page, 'set_clip_mode')).length;
  await page.locator('#set-clip-mode').selectOption('always');
  let s = await stored(page, 'ql_settings');
  assert.deepEqual([s.clipMode, s.clipboardWatch], ['always', true]);
  assert.deepEqual((await invoked(page, 'set_clip_mode')).slice(sentBefore).map((c) => c.args), [{mode: 'always'}]);
  await page.locator('#set-clip-mode').selectOption('double_c');
  s = await stored(page, 'ql_settings');
  assert.deepEqual([s.clipMode, s.clipboardWatch], ['double_c', false]);

  await page.locator('#set-shot-mode').selectOption('inplace');
  assert.equal((await stored(page, 'ql_settings')).shotMode, 'inplace');

  // The translate view's chips move the select too.
  await page.locator('.sidebar [data-view="translate"]').click();
  await page.locator('[data-profile="ecommerce"]').click();
  await page.locator('#btn-settings').click();
  assert.equal(await page.locator('#set-profile').inputValue(), 'ecommerce');
  await page.assertClean();
});

test('Save stores the fields trimmed with their defaults, the translate view\'s engine and target', async (t) => {
  const page = await openSettings(t, {clock: true});
  await page.locator('.sidebar [data-view="translate"]').click();
  await page.locator('[data-engine="deepl"]').click();
  await page.locator('#target-lang').selectOption('fr');
  await page.locator('#btn-settings').click();
  await page.locator('#set-deepl-key').fill('  dk-new  ');
  await page.locator('#set-openai-key').fill(' sk-1 ');
  await page.locator('#set-openai-base').fill('   ');
  await page.locator('#set-openai-model').fill('');
  await page.locator('#set-glossary').fill('# comment\na = b\n=x\nc=d=e\nf =\n');
  assert.equal(await text(page, '#glossary-badge'), '2 个术语已启用', 'typing leaves the badge');
  const sentBefore = (await invoked(page, 'set_clip_mode')).length;
  await page.getByRole('button', {name: '保存设置'}).click();
  await page.waitForFunction(() => document.getElementById('save-tip').textContent === '✓ 已保存');
  const s = await storedPlain(page);
  assert.deepEqual(s, {...SETTINGS, deeplKey: 'sealed', openaiKey: 'sealed', openaiBase: 'https://api.openai.com/v1',
    openaiModel: 'gpt-4o-mini', clipMode: 'off', clipboardWatch: false, shotMode: 'panel', targetLang: 'fr',
    engine: 'deepl', profile: 'academic', glossary: [{src: 'a', dst: 'b'}, {src: 'c', dst: 'd=e'}]});
  assert.equal(await text(page, '#glossary-badge'), '2 个术语已启用');
  assert.deepEqual((await invoked(page, 'set_clip_mode')).slice(sentBefore).map((c) => c.args), [{mode: 'off'}]);
  // The page's own copy holds the keys in clear; only storage has them sealed.
  await page.locator('.sidebar [data-view="translate"]').click();
  await page.locator('#btn-settings').click();
  assert.equal(await page.locator('#set-deepl-key').inputValue(), 'dk-new');
  await page.clock.runFor(1600);
  assert.equal(await text(page, '#save-tip'), '');
  assert.equal(await page.locator('#btn-save-settings').isEnabled(), true);
  await page.assertClean();
});

test('a failed set_clip_mode on Save shows the shortened text; the record is already written', async (t) => {
  const page = await openSettings(t, {replies: {set_clip_mode: {error: 'connect failed'}}});
  await page.locator('#set-openai-model').fill('m-2');
  await page.getByRole('button', {name: '保存设置'}).click();
  await page.waitForFunction(() => document.getElementById('save-tip').textContent.startsWith('保存失败'));
  assert.equal(await text(page, '#save-tip'), '保存失败：网络连接失败，请检查网络后重试');
  assert.equal((await stored(page, 'ql_settings')).openaiModel, 'm-2');
  assert.equal(await page.locator('#btn-save-settings').isEnabled(), true);
});

test('the autostart box sends set_autostart; a refusal alerts and puts the box back', async (t) => {
  const page = await openSettings(t, {replies: {set_autostart: {error: '无法确定程序路径'}}});
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.accept();
  });
  await page.locator('#set-autostart').click();
  assert.deepEqual((await invoked(page, 'set_autostart')).map((c) => c.args), [{enabled: false}]);
  await page.waitForFunction(() => document.getElementById('set-autostart').checked === true);
  assert.deepEqual(alerts, ['设置自启失败: 无法确定程序路径']);

  await page.evaluate(() => window.__stub.setReply('set_autostart', {value: null}));
  await page.locator('#set-autostart').uncheck();
  await flush(page);
  assert.equal(await page.locator('#set-autostart').isChecked(), false);
  assert.equal(alerts.length, 1);
});

test('preset packs: preview, import twice, import all, clear; each import saves at once', async (t) => {
  const page = await openSettings(t, {clock: true});
  const packs = await page.evaluate(() => window.QuorlinPresets.PACKS.map((p) => ({name: p.name, n: p.terms.length,
    first: p.terms[0]})));
  assert.equal(await page.locator('.pack-card').count(), 6);
  const firstCard = page.locator('.pack-card').first();
  assert.equal(await firstCard.locator('.pack-count').innerText(), packs[0].n + ' 词');

  await firstCard.getByRole('button', {name: '预览词条'}).click();
  assert.equal(await page.locator('#pack-preview').isVisible(), true);
  assert.equal(await text(page, '#pack-preview-count'), packs[0].n + ' 个高频词条');
  assert.equal(await page.locator('#pack-preview-terms .term-row').count(), packs[0].n);
  for (const viewport of [{width: 980, height: 640}, {width: 760, height: 480}]) {
    await page.setViewportSize(viewport);
    await screenshot(page, 'preset-preview');
  }
  await page.getByRole('button', {name: '复制全部词条'}).click();
  const [copied] = await invoked(page, 'copy_text');
  assert.equal(copied.args.text.split('\n').length, packs[0].n);
  assert.equal(copied.args.text.split('\n')[0], packs[0].first.src + ' = ' + packs[0].first.dst);
  assert.equal(await text(page, '#btn-pack-copy'), '已复制！');
  await page.getByRole('button', {name: '立即导入此词包'}).click();
  assert.equal(await page.locator('#pack-preview').isVisible(), false);
  // Said in the pack's card, where the import was started.
  await page.waitForFunction(() => document.querySelector('.pack-card .pack-tip').textContent === '✓ 已保存');
  let glossary = (await stored(page, 'ql_settings')).glossary;
  assert.equal(glossary.length, 2 + packs[0].n);
  assert.equal(await text(page, '#glossary-badge'), (2 + packs[0].n) + ' 个术语已启用');
  assert.ok((await page.locator('#set-glossary').inputValue()).includes('\n\n# ── ' + packs[0].name + ' ──\n'));

  const importFirst = firstCard.locator('.pack-actions .btn-accent-soft');
  await importFirst.click();
  await firstCard.getByRole('button', {name: '已在库中'}).waitFor();
  await page.clock.runFor(1600);
  assert.equal(await importFirst.innerText(), '+ 导入此包');

  const second = page.locator('.pack-card').nth(1).locator('.pack-actions .btn-accent-soft');
  await second.click();
  // Once stored: the label says what the store took.
  await page.locator('.pack-card').nth(1).getByRole('button', {name: '✓ 已导入(' + packs[1].n + ')'}).waitFor();

  const all = page.locator('#btn-import-all');
  await all.click();
  const rest = packs.slice(2).reduce((sum, p) => sum + p.n, 0);
  await page.getByRole('button', {name: '✓ 已启用全部 (' + rest + ' 新词)'}).waitFor();
  assert.equal(await text(page, '#glossary-tip'), '✓ 已保存');
  await page.clock.runFor(2100);
  assert.equal(await all.innerText(), '⚡ 一键启用全部预设');
  await flush(page);
  glossary = (await stored(page, 'ql_settings')).glossary;
  assert.equal(glossary.length, 2 + packs.reduce((sum, p) => sum + p.n, 0));

  await page.getByRole('button', {name: '清空术语'}).click();
  await flush(page);
  assert.deepEqual((await stored(page, 'ql_settings')).glossary, []);
  assert.equal(await text(page, '#glossary-badge'), '0 个术语已启用');
  await page.assertClean();
});

const switchAway = async (page, view = 'history') => {
  await page.locator(`.sidebar [data-view="${view}"]`).click();
  await page.locator('#btn-settings').click();
};

test('typed edits survive a view switch until Save stores them', async (t) => {
  const page = await openSettings(t);
  await page.locator('#set-deepl-key').fill('dk-typed');
  await page.locator('#set-openai-model').fill('m-typed');
  await page.locator('#set-glossary').fill('x = y');
  await switchAway(page);
  await switchAway(page, 'translate');
  assert.deepEqual([await page.locator('#set-deepl-key').inputValue(), await page.locator('#set-openai-model').inputValue(),
    await page.locator('#set-glossary').inputValue()], ['dk-typed', 'm-typed', 'x = y']);
  assert.equal(await page.locator('#set-openai-base').inputValue(), 'https://ai.example/v1', 'untouched fields refilled');
  assert.equal(await text(page, '#glossary-badge'), '2 个术语已启用');
  assert.deepEqual(await stored(page, 'ql_settings'), SETTINGS, 'nothing stored before Save');
  await page.getByRole('button', {name: '保存设置'}).click();
  await page.waitForFunction(() => document.getElementById('save-tip').textContent === '✓ 已保存');
  const s = await storedPlain(page);
  assert.deepEqual([s.deeplKey, s.openaiModel, s.glossary], ['sealed', 'm-typed', [{src: 'x', dst: 'y'}]]);
  // Once stored, entering the view shows the stored copy again.
  await page.evaluate(() => { window.QuorlinMain.app.settings.openaiModel = 'm-other'; });
  await switchAway(page);
  assert.equal(await page.locator('#set-openai-model').inputValue(), 'm-other');
  assert.equal(await page.locator('#set-deepl-key').inputValue(), 'dk-typed');
  await page.assertClean();
});

test('a pack import stores the glossary as the editor shows it, typed lines too; other typed edits wait for Save', async (t) => {
  const page = await openSettings(t);
  const pack = await page.evaluate(() => ({name: window.QuorlinPresets.PACKS[0].name,
    terms: window.QuorlinPresets.PACKS[0].terms.length}));
  await page.locator('#set-deepl-key').fill('dk-typed');
  await page.locator('#set-openai-model').fill('m-typed');
  await page.locator('#set-glossary').fill('a = b\nc = d=e\ntyped = line');
  const sentBefore = (await invoked(page, 'set_clip_mode')).length;
  await page.locator('.pack-card').first().locator('.pack-actions .btn-accent-soft').click();
  // The tip says that the glossary alone was kept, the badge counts what is stored.
  await page.waitForFunction(() => document.querySelector('.pack-card .pack-tip').textContent === '✓ 术语已保存，其他修改请点「保存设置」');
  const s = await stored(page, 'ql_settings');
  assert.equal(s.openaiModel, 'deepseek-chat');
  assert.equal(await page.evaluate(() => window.QuorlinMain.app.settings.deeplKey), 'dk-stored');
  assert.deepEqual(s.glossary.slice(0, 3), [...SETTINGS.glossary, {src: 'typed', dst: 'line'}]);
  assert.equal(s.glossary.length, 3 + pack.terms);
  assert.equal(await text(page, '#glossary-badge'), s.glossary.length + ' 个术语已启用');
  assert.equal((await invoked(page, 'set_clip_mode')).length, sentBefore, 'an import sends nothing');
  const shown = await page.locator('#set-glossary').inputValue();
  assert.ok(shown.startsWith('a = b\nc = d=e\ntyped = line\n\n# ── ' + pack.name + ' ──\n'), shown);
  assert.deepEqual(await page.evaluate((text) => window.QuorlinMain.glossary.parseGlossary(text), shown), s.glossary,
      'stored exactly as the editor shows it');
  // The view still holds the edits not stored, and shows the stored glossary.
  await switchAway(page);
  assert.deepEqual(await page.evaluate(() => window.QuorlinMain.glossary.parseGlossary(
      document.getElementById('set-glossary').value)), s.glossary);
  assert.equal(await page.locator('#set-deepl-key').inputValue(), 'dk-typed');
  assert.equal(await page.locator('#set-openai-model').inputValue(), 'm-typed');

  // With no typed glossary lines, an import leaves the text area showing what is stored.
  const fresh = await openSettings(t);
  await fresh.locator('.pack-card').nth(1).locator('.pack-actions .btn-accent-soft').click();
  await fresh.waitForFunction(() => document.querySelectorAll('.pack-card .pack-tip')[1].textContent === '✓ 已保存');
  const before = await fresh.locator('#set-glossary').inputValue();
  await fresh.evaluate(() => window.QuorlinMain.app.settings.glossary.push({src: 'later', dst: 'l'}));
  await switchAway(fresh);
  const after = await fresh.locator('#set-glossary').inputValue();
  assert.notEqual(after, before, 'refilled from the page\'s copy');
  assert.ok(after.endsWith('\nlater = l'), after);
  await page.assertClean();
});

test('清空术语 can be taken back for 6 s: the text and the stored glossary come back', async (t) => {
  const page = await openSettings(t, {clock: true});
  const undo = page.locator('#btn-glossary-undo');
  assert.equal(await undo.isVisible(), false);
  await page.locator('#set-glossary').fill('a = b\nc = d=e\ntyped = line');
  await page.getByRole('button', {name: '清空术语'}).click();
  assert.deepEqual((await stored(page, 'ql_settings')).glossary, []);
  assert.equal(await page.locator('#set-glossary').inputValue(), '');
  assert.equal(await text(page, '#glossary-badge'), '0 个术语已启用');
  assert.equal(await text(page, '#save-tip'), '术语已清空，可撤销');
  assert.equal(await undo.isVisible(), true);
  await page.locator('#card-glossary').evaluate((c) => c.scrollIntoView({block: 'start'}));
  await screenshot(page, 'glossary-cleared');
  await page.clock.runFor(5000);
  await undo.click();
  assert.equal(await undo.isVisible(), false);
  assert.deepEqual((await stored(page, 'ql_settings')).glossary, SETTINGS.glossary);
  assert.equal(await page.locator('#set-glossary').inputValue(), 'a = b\nc = d=e\ntyped = line');
  assert.equal(await text(page, '#glossary-badge'), '3 个术语已启用');
  assert.equal(await text(page, '#save-tip'), '已恢复术语');
  await page.clock.runFor(1600);
  assert.equal(await text(page, '#save-tip'), '');
  // The typed line is still an edit not stored.
  await switchAway(page);
  assert.equal(await page.locator('#set-glossary').inputValue(), 'a = b\nc = d=e\ntyped = line');

  await page.getByRole('button', {name: '清空术语'}).click();
  await page.clock.runFor(6100);
  assert.equal(await undo.isVisible(), false);
  assert.equal(await text(page, '#save-tip'), '');
  assert.deepEqual((await stored(page, 'ql_settings')).glossary, []);
  // Nothing left to clear: no undo offered.
  await page.getByRole('button', {name: '清空术语'}).click();
  assert.equal(await undo.isVisible(), false);
  assert.equal(await text(page, '#save-tip'), '');
  await page.assertClean();
});

// A disk that takes no write: the clear is refused, and the editor keeps showing the glossary
// that is still stored, with its typed line still an edit to save.
test('a refused 清空术语 leaves the glossary in the editor and says why', async (t) => {
  const disk = '磁盘空间不足（No space left on device）';
  const page = await openSettings(t, {replies: {storage_takes_write: {error: disk}}});
  await page.locator('#set-glossary').fill('a = b\nc = d=e\ntyped = line');
  await page.getByRole('button', {name: '清空术语'}).click();
  await page.waitForFunction((t) => document.getElementById('save-tip').textContent === t, '未能保存：' + disk);
  assert.equal(await page.locator('#set-glossary').inputValue(), 'a = b\nc = d=e\ntyped = line');
  assert.equal(await text(page, '#glossary-badge'), '3 个术语已启用');
  assert.equal(await page.locator('#btn-glossary-undo').isVisible(), false);
  assert.deepEqual((await stored(page, 'ql_settings')).glossary, SETTINGS.glossary);
  await switchAway(page);
  assert.equal(await page.locator('#set-glossary').inputValue(), 'a = b\nc = d=e\ntyped = line');
  await page.assertClean();
});

test('the skin picker: its order, ql_pet_skin as plain text, skin-changed at start and on a click', async (t) => {
  const page = await openSettings(t, {clock: true, storage: {ql_settings: SETTINGS, ql_pet_skin: 'fox'}});
  const names = await page.locator('.skin-item').evaluateAll((items) => items.map((i) => i.dataset.skin));
  assert.deepEqual(names, ['basic', 'dragon', 'fox', 'cat', 'panda', 'rabbit', 'unicorn']);
  assert.equal(await text(page, '#skin-note'), '蜜桃小狐 🦊');
  assert.equal(await page.locator('[data-skin="fox"]').getAttribute('aria-pressed'), 'true');
  assert.deepEqual(await page.evaluate(() => window.__stub.emitted()), [{name: 'skin-changed', payload: 'fox'}]);

  await page.locator('[data-skin="panda"]').click();
  // Said in the skin card, once stored.
  await page.waitForFunction(() => document.getElementById('skin-tip').textContent === '已设置桌面伙伴为：软萌熊猫 🐼');
  assert.equal(await page.evaluate(() => localStorage.getItem('ql_pet_skin')), 'panda');
  assert.equal(await text(page, '#skin-note'), '软萌熊猫 🐼');
  assert.match(await page.locator('#brand-avatar').getAttribute('src'), /pet\/avatars\/panda\.png$/);
  assert.deepEqual((await page.evaluate(() => window.__stub.emitted())).at(-1), {name: 'skin-changed', payload: 'panda'});
  assert.equal(await page.locator('[data-skin="fox"]').getAttribute('aria-pressed'), 'false');
  await page.clock.runFor(2100);
  assert.equal(await text(page, '#skin-tip'), '');
});

test('an unknown stored skin is applied as "basic"', async (t) => {
  const page = await openSettings(t, {storage: {ql_pet_skin: 'ghost'}});
  assert.equal(await page.evaluate(() => localStorage.getItem('ql_pet_skin')), 'basic');
  assert.deepEqual(await page.evaluate(() => window.__stub.emitted()), [{name: 'skin-changed', payload: 'basic'}]);
});

test('检查更新 asks check_app_update and shows its refusal', async (t) => {
  const page = await openSettings(t, {replies: {check_app_update: {error: '该功能尚未提供：check_app_update'}}});
  await page.getByRole('button', {name: '检查更新'}).click();
  await page.waitForFunction(() => document.getElementById('update-tip').textContent.startsWith('检测失败'));
  assert.equal(await text(page, '#update-tip'), '检测失败: 该功能尚未提供：check_app_update');
  // The main window's automatic check may have asked too, so at least the click's call.
  assert.ok((await invoked(page, 'check_app_update')).length >= 1);
  assert.equal(await page.locator('#btn-check-update').isEnabled(), true);
});

test('检查更新 with nothing newer says the version is current', async (t) => {
  const page = await openSettings(t, {replies: {check_app_update: {value: {appVersion: '2.0.1', forceUpdate: false}}}});
  await page.getByRole('button', {name: '检查更新'}).click();
  await page.waitForFunction(() => document.getElementById('update-tip').textContent.startsWith('✓'));
  assert.equal(await text(page, '#update-tip'), '✓ 已是最新版本 (v2.0.1)');
  assert.equal(await page.evaluate(() => document.getElementById('update-dialog').hidden), true);
});

test('the quick window reaches neither the lists nor the settings', async (t) => {
  const page = await harness.open(t, {label: 'quick', storage: {ql_history: [{src: 'a', dst: 'b', to: 'en', time: 1}]}});
  await page.evaluate(() => window.switchView('settings'));
  assert.equal(await page.locator('#view-translate').isVisible(), true);
  for (const id of ['#view-history', '#view-fav', '#view-settings', '.sidebar', '#btn-settings']) {
    assert.equal(await page.locator(id).isVisible(), false, id);
  }
  await page.assertClean();
});

// A key sealed under a key this run does not have (the keyring did not answer): the field says
// it is kept, locked; Save without a new value keeps it, a typed value replaces it.
test('a stored key that does not open shows as locked and is kept until a new one is typed', async (t) => {
  const sealedElsewhere = 'qlenc1:' + Buffer.from(crypto.getRandomValues(new Uint8Array(48))).toString('base64');
  const page = await openSettings(t, {storage: {ql_settings: {...SETTINGS, deeplKey: sealedElsewhere}}});
  const field = page.locator('#set-deepl-key');
  assert.equal(await field.inputValue(), '');
  assert.equal(await field.getAttribute('placeholder'), '🔒 已保存，本次无法读取（密钥环未解锁）；输入新值将替换它');
  assert.equal(await page.locator('#set-openai-key').getAttribute('placeholder'), 'sk-xxxxxxxxxxxxxxxxxxxxxxxx');
  await screenshot(page, 'settings-locked-key');

  await page.locator('#btn-save-settings').click();
  assert.equal((await stored(page, 'ql_settings')).deeplKey, sealedElsewhere);
  await field.fill('dk-new');
  await page.locator('#btn-save-settings').click();
  assert.equal(await page.evaluate(() => store.read('ql_settings', {}).deeplKey), 'dk-new');
  assert.equal(await field.getAttribute('placeholder'), '付费引擎，需自备 API Key');
  await page.assertClean();
});
