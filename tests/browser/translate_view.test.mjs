// The main page's translate view in Chromium against a stub of the shell.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {startHarness, text, stored, invoked, settle, flush} from './lib/harness.mjs';
import {HTTP_CLIENT_FAILURES} from './lib/failure_texts.mjs';

let harness;
before(async () => { harness = await startHarness(); });
after(() => harness.close());

const answer = (t, detected = 'en', engine = '免费翻译') => ({value: {text: t, detected, engine}});

async function busyState(page) {
  return page.evaluate(() => {
    const go = document.getElementById('btn-go');
    return [go.disabled, document.getElementById('btn-translate-inline').disabled, go.textContent,
      go.getAttribute('aria-busy')];
  });
}

test('typing and translating sends net_translate with the settings record and shows the answer', async (t) => {
  const settings = {engine: 'deepl', targetLang: 'ja', syncBase: 'https://sync.example', deeplKey: 'dk-1',
    openaiKey: '', openaiBase: 'https://ai.example/v1', openaiModel: 'm-1', profile: 'academic',
    glossary: [{src: '鲁棒性', dst: 'Robustness'}], ballSize: 120};
  const page = await harness.open(t, {storage: {ql_settings: settings}});
  assert.equal(await page.evaluate(() => document.activeElement.id), 'source-text', 'the source has the focus');
  await page.getByRole('button', {name: '免费翻译'}).click();
  await page.locator('#source-text').click();
  await page.keyboard.type('  Hello world ');
  assert.equal(await text(page, '#char-count'), '14 字');
  await page.keyboard.press('Control+Enter');
  assert.equal(await page.locator('#source-text').inputValue(), '  Hello world ', 'the key did not add a line');

  const [call] = await invoked(page, 'net_translate');
  assert.equal(call.json, JSON.stringify({text: 'Hello world', settings: {engine: 'google', sourceLang: 'auto',
    targetLang: 'ja', deeplKey: 'dk-1', openaiKey: '', openaiBase: 'https://ai.example/v1', openaiModel: 'm-1',
    profile: 'academic', glossary: [{src: '鲁棒性', dst: 'Robustness'}]}}));
  assert.equal(await text(page, '#status'), '翻译中…');
  assert.deepEqual(await busyState(page), [true, true, '翻译中…', 'true']);

  await settle(page, 0, answer('こんにちは世界'));
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  assert.equal(await text(page, '#output'), 'こんにちは世界');
  assert.equal(await text(page, '#meta'), '检测语言 en · 免费翻译');
  assert.deepEqual(await busyState(page), [false, false, '翻 译', 'false']);
  const [entry, ...rest] = await stored(page, 'ql_history');
  assert.deepEqual(rest, []);
  assert.deepEqual(Object.keys(entry), ['src', 'dst', 'engine', 'to', 'time']);
  assert.deepEqual({...entry, time: 0}, {src: 'Hello world', dst: 'こんにちは世界', engine: '免费翻译', to: 'ja', time: 0});
  assert.equal((await stored(page, 'ql_settings')).engine, 'deepl', 'an engine chip is not stored');
  await page.assertClean();
});

test('a stored member a translation cannot read is named once and sent as its default; the record stays', async (t) => {
  const settings = {engine: 'google', targetLang: 'en', deeplKey: 5, openaiKey: '', profile: ['x'],
    glossary: [{src: 'a', dst: 'b'}, 7]};
  const page = await harness.open(t, {storage: {ql_settings: settings}});
  const notice = '设置「DeepL API Key、行业场景、术语库」无法读取，已暂用默认值；在设置中保存即可更正';
  assert.equal(await text(page, '#status'), notice);
  assert.equal(await page.locator('[data-profile="general"]').getAttribute('aria-pressed'), 'true');
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  const [call] = await invoked(page, 'net_translate');
  assert.equal(JSON.stringify(call.args.settings), JSON.stringify({engine: 'google', sourceLang: 'auto',
    targetLang: 'en', openaiKey: '', profile: 'general', glossary: [{src: 'a', dst: 'b'}]}));
  await settle(page, 0, answer('你好'));
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  await page.locator('#btn-go').click();
  await settle(page, 1, answer('你好'));
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  assert.deepEqual(await stored(page, 'ql_settings'), settings, 'translating rewrote nothing');
  // Save in the settings view replaces the unreadable members with what the view shows.
  await page.locator('#btn-settings').click();
  assert.equal(await page.locator('#set-deepl-key').inputValue(), '');
  await page.getByRole('button', {name: '保存设置'}).click();
  await page.waitForFunction(() => document.getElementById('save-tip').textContent === '✓ 已保存');
  const saved = await stored(page, 'ql_settings');
  assert.deepEqual([saved.deeplKey, saved.profile, saved.glossary], ['', 'general', [{src: 'a', dst: 'b'}]]);
  await page.assertClean();
});

test('a stale answer of an older request is dropped; the newer one owns the busy state', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('first text');
  await page.locator('#btn-go').click();
  await page.locator('#source-text').fill('second text');
  await page.locator('#source-text').press('Control+Enter');
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => c.args.text), ['first text', 'second text']);

  await settle(page, 1, answer('第二'));
  await page.waitForFunction(() => document.getElementById('output').textContent === '第二');
  await settle(page, 0, answer('第一'));
  await settle(page, 0, answer('ignored twice'));  // settling again is harmless
  // A later answer of the first request changes nothing.
  await flush(page);
  assert.equal(await text(page, '#output'), '第二');
  assert.deepEqual((await stored(page, 'ql_history')).map((e) => e.dst), ['第二']);

  // A failure of an older request is dropped too.
  await page.locator('#btn-go').click();
  await page.locator('#btn-go').evaluate((b) => b.click());  // the disabled Go does not stop other triggers
  await page.locator('#source-text').press('Control+Enter');
  await settle(page, 2, {error: '网络连接失败（x）'});
  await flush(page);
  assert.equal(await text(page, '#status'), '翻译中…');
  assert.deepEqual(await busyState(page), [true, true, '翻译中…', 'true']);
  await settle(page, 3, answer('最新'));
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  assert.equal(await text(page, '#output'), '最新');
  await page.assertClean();
});

test('Clear while a translation is in flight drops its answer and frees the buttons at once', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('to be cleared');
  await page.locator('#btn-go').click();
  await page.getByRole('button', {name: '清空'}).click();
  assert.deepEqual(await busyState(page), [false, false, '翻 译', 'false']);
  assert.equal(await page.locator('#source-text').inputValue(), '');
  assert.equal(await text(page, '#char-count'), '0 字');
  assert.equal(await text(page, '#output'), '译文将显示在这里');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'source-text');
  await settle(page, 0, answer('too late'));
  await flush(page);
  assert.equal(await text(page, '#output'), '译文将显示在这里');
  assert.equal(await text(page, '#status'), '');
  assert.equal(await stored(page, 'ql_history'), null);
  // Empty text: nothing is sent.
  await page.locator('#btn-go').click();
  assert.equal(await text(page, '#status'), '请输入要翻译的文本');
  assert.equal((await invoked(page, 'net_translate')).length, 1);
  await page.assertClean();
});

test('failures: time-out and network texts shortened, others shown as they are, retry offered', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('some text');
  const cases = [
    [{error: '请求超时（12 秒），请检查网络/系统代理'}, '翻译失败：请求超时，请稍后重试'],
    [{error: '网络连接失败（Could not resolve host: translate.googleapis.com）。若需代理，请确认系统代理已开启'},
      '翻译失败：网络连接失败，请检查网络后重试'],
    [{error: 'DeepL 鉴权失败'}, '翻译失败：DeepL 鉴权失败'],
    [{value: {error: '配额已用完'}}, '翻译失败：配额已用完'],
    [{value: null}, '翻译失败：未知错误'],
  ];
  let n = 0;
  for (const [outcome, shown] of cases) {
    await (n === 0 ? page.locator('#btn-go') : page.getByRole('button', {name: '重试'})).click();
    assert.equal(await page.locator('#btn-retry').isHidden(), true, 'retry hides while translating');
    await settle(page, n++, outcome);
    await page.waitForFunction((s) => document.getElementById('status').textContent === s, shown);
    assert.equal(await page.locator('#btn-retry').isVisible(), true);
    assert.deepEqual(await busyState(page), [false, false, '翻 译', 'false']);
  }
  assert.equal(await stored(page, 'ql_history'), null, 'nothing stored on failure');
  await page.assertClean();
});

test('failures the HTTP client words in English are shown in the user\'s words', async (t) => {
  const page = await harness.open(t);
  await page.locator('#source-text').fill('some text');
  let n = 0;
  for (const [rejected, words] of HTTP_CLIENT_FAILURES) {
    await (n === 0 ? page.locator('#btn-go') : page.getByRole('button', {name: '重试'})).click();
    await settle(page, n++, {error: rejected});
    await page.waitForFunction(() => !document.getElementById('btn-retry').hidden);
    assert.equal(await text(page, '#status'), '翻译失败：' + words, rejected);
  }
  await page.assertClean();
});

test('DeepL without a key is refused at once; the AI engine without a key or login needs a login', async (t) => {
  const page = await harness.open(t, {storage: {ql_settings: {deeplKey: '', openaiKey: ''}}});
  await page.locator('#source-text').fill('text');
  await page.getByRole('button', {name: 'DeepL（付费）'}).click();
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('翻译失败'));
  assert.equal(await text(page, '#status'), '翻译失败：请先在设置中填写 DeepL API Key');
  await page.getByRole('button', {name: 'AI 翻译'}).click();
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('登录'));
  assert.equal(await text(page, '#status'), '翻译失败：AI 翻译需要登录会员账号，或在设置中填写自备 API Key');
  // Nothing but the launch report (every user's, logged in or not) went to the cloud.
  assert.deepEqual(await page.evaluate(() => window.__stub.calls.filter((c) => c.kind === 'invoke' &&
      !(c.cmd === 'cloud_fetch' && c.args.url.endsWith('/api/v1/track')))
      .map((c) => c.cmd).filter((c) => c !== 'check_app_update')), ['set_clip_mode', 'get_autostart'], 'no translation was sent');
  await page.assertClean();
});

test('target select and profile chips store their choice and translate again', async (t) => {
  const page = await harness.open(t, {storage: {ql_settings: {targetLang: 'fr', profile: 'general', engine: 'google'}},
    replies: {net_translate: answer('ok')}});
  const options = await page.locator('#target-lang option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
  assert.equal(options.length, 11);
  assert.deepEqual(options.slice(0, 3), [['zh-CN', '简体中文'], ['zh-TW', '繁体中文'], ['en', '英语']]);
  assert.equal(await page.locator('#target-lang').inputValue(), 'fr');

  // Blank source: stored, nothing translated.
  await page.locator('#target-lang').selectOption('de');
  assert.equal((await stored(page, 'ql_settings')).targetLang, 'de');
  await page.getByRole('button', {name: '🛒 电商出海'}).click();
  assert.equal((await stored(page, 'ql_settings')).profile, 'ecommerce');
  assert.equal((await invoked(page, 'net_translate')).length, 0);
  assert.equal(await page.locator('[data-profile="ecommerce"]').getAttribute('aria-pressed'), 'true');

  await page.locator('#source-text').fill('hello');
  await page.locator('#target-lang').focus();
  await page.locator('#target-lang').selectOption('ko');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'target-lang', 'the select keeps the focus');
  await page.getByRole('button', {name: '💻 代码出海'}).click();
  const sent = (await invoked(page, 'net_translate')).map((c) => [c.args.settings.targetLang, c.args.settings.profile]);
  assert.deepEqual(sent, [['ko', 'ecommerce'], ['ko', 'developer']]);
  // Only the members chosen are written; the rest stays as it was stored.
  assert.deepEqual(await stored(page, 'ql_settings'), {targetLang: 'ko', profile: 'developer', engine: 'google'});
  await page.assertClean();
});

test('copy, read-aloud, favourite and swap act on the last result', async (t) => {
  const page = await harness.open(t, {clock: true, replies: {copy_text: 'hold', net_translate: answer('你好', 'en')}});
  // Without a result: nothing to copy or speak, and the two notices.
  await page.getByRole('button', {name: '复制'}).click();
  await page.getByRole('button', {name: '朗读'}).click();
  assert.equal((await invoked(page, 'copy_text')).length, 0);
  await page.locator('#btn-fav').click();
  assert.equal(await text(page, '#status'), '暂无译文可收藏');
  await page.locator('#btn-swap').click();
  assert.equal(await text(page, '#status'), '暂无译文可反向翻译');

  await page.locator('#target-lang').selectOption('zh-TW');
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');

  await page.locator('#btn-copy').click();
  assert.deepEqual((await invoked(page, 'copy_text')).map((c) => c.args), [{text: '你好'}]);
  await settle(page, 0, {value: null}, 'copy_text');
  await page.waitForFunction(() => document.getElementById('btn-copy').textContent === '已复制');
  assert.equal(await text(page, '#status'), '已复制');
  await page.clock.runFor(1300);
  assert.equal(await text(page, '#btn-copy'), '复制');
  assert.equal(await text(page, '#status'), '');
  await page.locator('#btn-copy').click();
  await settle(page, 1, {error: 'clipboard busy'}, 'copy_text');
  await page.waitForFunction(() => document.getElementById('status').textContent === '复制失败，请手动选择文本复制');
  assert.equal(await text(page, '#btn-copy'), '复制');

  await page.locator('#btn-speak').click();
  assert.deepEqual(await page.evaluate(() => window.__stub.utterances), ['cancel', {text: '你好', lang: 'zh-TW'}]);

  await page.locator('#btn-fav').click();
  assert.equal(await text(page, '#status'), '已收藏');
  assert.deepEqual((await stored(page, 'ql_favs')).map((f) => [f.src, f.dst, f.to]), [['hello', '你好', 'zh-TW']]);
  await page.clock.runFor(1100);
  assert.equal(await text(page, '#status'), '');

  // Swap after translating into Traditional Chinese: back into English, not stored.
  await page.locator('#btn-swap').click();
  assert.equal(await page.locator('#source-text').inputValue(), '你好');
  assert.equal(await text(page, '#char-count'), '2 字');
  assert.equal(await page.locator('#target-lang').inputValue(), 'en');
  assert.deepEqual((await invoked(page, 'net_translate')).map((c) => [c.args.text, c.args.settings.targetLang]),
      [['hello', 'zh-TW'], ['你好', 'en']]);
  assert.equal((await stored(page, 'ql_settings')).targetLang, 'zh-TW');
  await page.assertClean();
});

test('read-aloud without speech synthesis says so', async (t) => {
  const page = await harness.open(t, {speech: 'missing', replies: {net_translate: answer('bonjour')}});
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  await page.locator('#btn-speak').click();
  assert.equal(await text(page, '#status'), '当前环境不支持朗读');
  await page.assertClean();
});

test('read-aloud shows while it speaks and says why it failed', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('bonjour')}});
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  const speakButton = () => page.locator('#btn-speak').evaluate((b) =>
    [b.textContent, b.classList.contains('is-speaking'), b.getAttribute('aria-pressed')]);
  const status = () => page.locator('#status').evaluate((e) => [e.textContent, e.classList.contains('is-error')]);

  await page.locator('#btn-speak').click();
  assert.deepEqual(await speakButton(), ['朗读中…', true, 'true']);
  await page.evaluate(() => window.__stub.speechEvent('end'));
  assert.deepEqual(await speakButton(), ['朗读', false, 'false']);
  assert.deepEqual(await status(), ['完成', false]);

  const failures = [
    // The desktop engine's own reason, as the shell's speech stand-in passes it on.
    [{error: 'synthesis-failed', message: '没有可用的音频设备'}, '朗读失败：没有可用的音频设备'],
    [{error: 'synthesis-failed', message: '未找到 espeak-ng，请安装后再试'}, '朗读失败：未找到 espeak-ng，请安装后再试'],
    // The web view's own voices give a code only.
    [{error: 'language-unavailable'}, '朗读失败：没有该语言的语音'],
    [{error: 'audio-hardware'}, '朗读失败：没有可用的音频设备'],
    [{error: 'synthesis-failed'}, '朗读失败：语音合成出错'],
  ];
  for (const [members, shown] of failures) {
    await page.locator('#btn-speak').click();
    await page.evaluate((m) => window.__stub.speechEvent('error', m), members);
    assert.deepEqual(await status(), [shown, true], JSON.stringify(members));
    assert.deepEqual(await speakButton(), ['朗读', false, 'false']);
  }

  // Stopped on purpose (a new utterance cancels the old one): nothing to say.
  await page.getByRole('button', {name: '清空'}).click();
  await page.locator('#source-text').fill('hello');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  await page.locator('#btn-speak').click();
  await page.evaluate(() => window.__stub.speechEvent('error', {error: 'canceled'}));
  assert.deepEqual(await status(), ['完成', false]);
  assert.deepEqual(await speakButton(), ['朗读', false, 'false']);
  await page.assertClean();
});

test('a failure leaves no other text\'s translation looking current, and swap keeps what was typed', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('你好', 'en')}});
  const translate = async (sourceText) => {
    await page.locator('#source-text').fill(sourceText);
    await page.locator('#btn-go').click();
    await page.waitForFunction(() => !document.getElementById('btn-go').disabled);
  };
  await translate('hello');
  assert.equal(await text(page, '#output'), '你好');

  await page.evaluate(() => window.__stub.setReply('net_translate', {error: '免费接口返回 503 Service Unavailable'}));
  await translate('my new text');
  assert.equal(await text(page, '#status'), '翻译失败：免费接口返回 503 Service Unavailable');
  assert.equal(await text(page, '#output'), '译文将显示在这里', 'the old translation is gone');
  assert.equal(await text(page, '#meta'), '');
  await page.locator('#btn-swap').click();
  assert.equal(await page.locator('#source-text').inputValue(), 'my new text');
  assert.equal(await text(page, '#status'), '暂无译文可反向翻译');
  await page.locator('#btn-copy').click();
  await page.locator('#btn-fav').click();
  assert.equal((await invoked(page, 'copy_text')).length, 0, 'nothing stale to copy');
  assert.equal(await stored(page, 'ql_favs'), null, 'nor to keep');

  // A translation, then a source edited without translating: swap does not replace the edit.
  await page.evaluate(() => window.__stub.setReply('net_translate', {value: {text: '你好', detected: 'en', engine: 'g'}}));
  await translate('hello');
  await page.locator('#source-text').fill('hello, and more I typed');
  await page.locator('#btn-swap').click();
  assert.equal(await page.locator('#source-text').inputValue(), 'hello, and more I typed');
  assert.equal(await text(page, '#status'), '原文已修改，请先翻译');
  assert.equal((await invoked(page, 'net_translate')).length, 3, 'nothing sent');
  // Unchanged apart from surrounding blanks, the source is the translated text: swap works.
  await page.locator('#source-text').fill('  hello\n');
  await page.locator('#btn-swap').click();
  assert.equal(await page.locator('#source-text').inputValue(), '你好');
  await page.assertClean();
});

test('a translation of only the start of a long text says so ahead of the meta line', async (t) => {
  const page = await harness.open(t, {replies: {net_translate:
      {value: {text: '前五千字的译文', detected: 'en', engine: '有道·极速(主引擎故障→备用)', translatedChars: 5000}}}});
  await page.locator('#source-text').fill('long '.repeat(4000));
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent === '完成');
  assert.equal(await text(page, '#meta'), '仅翻译了前 5000 字 · 检测语言 en · 有道·极速(主引擎故障→备用)');
  assert.equal(await page.locator('#meta').getAttribute('title'), await text(page, '#meta'));
  // The note comes first, so the ellipsis of a narrow foot never hides it.
  const [note, line] = await page.evaluate(() => [document.querySelector('#meta .meta-note'), document.getElementById('meta')]
      .map((e) => e.getBoundingClientRect().right));
  assert.ok(note <= line, `note ends at ${note}, the line at ${line}`);

  await page.evaluate(() => window.__stub.setReply('net_translate', {value: {text: '短', detected: '', engine: '免费翻译'}}));
  await page.locator('#source-text').fill('short');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('output').textContent === '短');
  assert.equal(await text(page, '#meta'), '免费翻译');
  await page.assertClean();
});

// The contrast ratio of an element's text against the first opaque background behind it.
function textContrast(element) {
  const rgb = (css) => css.match(/[\d.]+/g).map(Number);
  const luminance = ([r, g, b]) => {
    const lin = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  let back = element;
  while (back && (() => { const c = rgb(getComputedStyle(back).backgroundColor); return c.length === 4 && c[3] === 0; })()) {
    back = back.parentElement;
  }
  const behind = back ? rgb(getComputedStyle(back).backgroundColor) : [255, 255, 255];
  const [a, b] = [luminance(rgb(getComputedStyle(element).color)), luminance(behind)];
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

test('a failure shows as an error, whole and wrapped below the output, each text of a chain once', async (t) => {
  const chain = '有道返回错误码 "411" 访问频率受限；备用链路也不可用：有道极速冷却中（暂用备用引擎）；' +
      '官方代理返回失败；免费接口返回 503 Service Unavailable；有道极速冷却中（暂用备用引擎）；' +
      'OpenAI 返回 401：Incorrect API key provided: sk-abc***xyz. You can find your API key at https://platform.openai.com/account/api-keys.';
  const page = await harness.open(t, {viewport: {width: 980, height: 640}, replies: {net_translate: {error: chain}}});
  await page.locator('#source-text').fill('text');
  await page.locator('#btn-go').click();
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('翻译失败'));
  const shown = await page.locator('#status').evaluate((e) => ({
    text: e.textContent, title: e.title, error: e.classList.contains('is-error'),
    overflows: e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight,
    lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight || '17') || 0),
    top: e.getBoundingClientRect().top, bottom: e.getBoundingClientRect().bottom,
    outputBottom: document.getElementById('output').getBoundingClientRect().bottom,
  }));
  assert.equal(shown.text, '翻译失败：有道返回错误码 "411" 访问频率受限；备用链路也不可用：有道极速冷却中（暂用备用引擎）；' +
      '官方代理返回失败；免费接口返回 503 Service Unavailable；' +
      'OpenAI 返回 401：Incorrect API key provided: sk-abc***xyz. You can find your API key at https://platform.openai.com/account/api-keys.');
  assert.equal(shown.title, shown.text);
  assert.ok(shown.error, 'drawn as an error');
  assert.ok(!shown.overflows, 'nothing of the text is cut');
  assert.ok(shown.top >= shown.outputBottom, 'below the output');
  assert.ok(shown.bottom <= 640, 'inside the window');
  const ratio = await page.locator('#status').evaluate(textContrast);
  assert.ok(ratio >= 4.5, 'contrast ' + ratio.toFixed(2));

  // A notice after it is an ordinary status again; Clear leaves nothing behind.
  await page.getByRole('button', {name: '清空'}).click();
  assert.deepEqual(await page.locator('#status').evaluate((e) => [e.textContent, e.title, e.className]), ['', '', 'status']);
  await page.locator('#btn-go').click();
  assert.equal(await text(page, '#status'), '请输入要翻译的文本');
  assert.equal(await page.locator('#status').evaluate((e) => e.classList.contains('is-error')), false);
  await page.assertClean();
});

const TEXT_NODE = 3;

// 2.8 M characters (7.9 MB of UTF-8) once held the page for about 25 s while it laid them out.
test('a translation of millions of characters is shown cut, with a note, and copied whole', async (t) => {
  for (const label of ['main', 'quick']) {
    await t.test(label, async (t) => {
      const page = await harness.open(t, {label, replies: {copy_text: {value: null}}});
      await page.locator('#source-text').fill('a very long text');
      await page.locator('#btn-go').click();
      const hugeLength = await page.evaluate(() => {
        // Lines of mixed scripts; the emoji, two code units, is the last character shown.
        const line = '这是一段很长的译文 with Latin words and 数字 1234567890。\n';
        const head = 'x'.repeat(19999) + '😀';
        const huge = head + line.repeat(Math.ceil((2800000 - head.length) / line.length));
        window.__stub.settle('net_translate', 0, {value: {text: huge, detected: 'en', engine: '免费翻译'}});
        return huge.length;
      });
      assert.ok(hugeLength >= 2800000);
      await page.waitForFunction(() => document.getElementById('status').textContent === '完成', null,
          {timeout: 20000});
      const shown = await page.evaluate(() => {
        const output = document.getElementById('output');
        return {nodes: [...output.childNodes].map((n) => n.nodeType), length: output.textContent.length,
          last: output.textContent.slice(-1)};
      });
      assert.deepEqual(shown, {nodes: [TEXT_NODE], length: 20001, last: '😀'.slice(-1)});
      assert.equal(await text(page, '#meta'), '译文过长，仅显示前 20000 字，复制可得全文 · 检测语言 en · 免费翻译');
      // The page answers at once, and copying gives the whole translation.
      await page.locator('#source-text').fill('typed after');
      assert.equal(await text(page, '#char-count'), '11 字');
      await page.locator('#btn-copy').click();
      await page.waitForFunction(() => document.getElementById('status').textContent === '已复制');
      const copied = await page.evaluate(() => window.__stub.invoked('copy_text')[0].args.text.length);
      assert.equal(copied, hugeLength);
      await page.assertClean();
    });
  }
});

// The native side refuses a text over 1 MiB of UTF-8 with a technical text; the page says in
// its own words, before any request, that the text is too long and how much one may be.
test('a text over 1 MiB is refused by the page in its own words; one at the bound is sent', async (t) => {
  const page = await harness.open(t, {replies: {net_translate: answer('译文')}});
  // The text is built in the page: [before, a character, how many of it, after].
  const translate = async (parts) => {
    await page.evaluate(([before, char, count, after]) => {
      const area = document.getElementById('source-text');
      area.value = before + char.repeat(count) + after;
      area.dispatchEvent(new Event('input', {bubbles: true}));
    }, parts);
    await page.locator('#btn-go').click();
    await page.waitForFunction(() => /^(完成|翻译失败)/.test(document.getElementById('status').textContent));
    return text(page, '#status');
  };
  // Chinese is three bytes a character: 349 526 of them are 1 048 578 bytes.
  assert.equal(await translate(['', '中', 349526, '']), '翻译失败：原文过长（1048578 字节），一次最多可翻译 1048576 字节' +
      '（1 MB，约 35 万个汉字或 100 万个英文字母），请分段翻译');
  assert.deepEqual(await invoked(page, 'net_translate'), [], 'nothing was sent');
  assert.equal(await text(page, '#output'), '译文将显示在这里');
  // White space around the text is not sent, so it does not count.
  assert.equal(await translate(['  ', '中', 349525, 'a\n\n\n']), '完成');
  const [sent] = await invoked(page, 'net_translate');
  assert.equal(new TextEncoder().encode(sent.args.text).length, 1048576);
  await page.assertClean();
});
