// The main translator page in the real program under Xvfb, with a loopback stand-in for the
// free engine: typing and translating in the main window, and the quick window beside it.
// With QL_SCREENSHOT_DIR set, the tests also leave screenshots of the windows there.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo, activeWindow} from './lib/session.mjs';
import {startMockEngine} from './lib/mock_engine.mjs';
import {copyOnce} from './lib/clipboard.mjs';

const MAIN = '岚栖 Quorlin';
const QUICK = '速查翻译';

async function startApp(t) {
  const session = await Session.start();
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  const app = AppProcess.start(session, {env: engine.env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return {session, app, engine};
}

// The mapped window of that title (other windows may share it unmapped), or 0.
async function shownWindow(session, title) {
  for (const id of await findWindows(session, title)) {
    if ((await windowInfo(session, id)).mapState === 'IsViewable') return id;
  }
  return 0;
}

const isHidden = async (session, title) => (await shownWindow(session, title)) === 0;

async function screenshot(session, name) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, {recursive: true});
  await session.x('import', ['-window', 'root', join(dir, name + '.png')]);
}

const pageValue = (app, label, expression) => app.eval(label, expression);
const sourceText = (app, label) => pageValue(app, label, "document.getElementById('source-text').value");
const outputText = (app, label) => pageValue(app, label, "document.getElementById('output').textContent");

test('text typed into the main window is translated and shown', async (t) => {
  const {session, app, engine} = await startApp(t);
  const id = await waitFor('the main window', () => shownWindow(session, MAIN));
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  await waitFor('main to have the focus', async () => (await activeWindow(session)) === id);
  assert.equal(await pageValue(app, 'main', 'document.activeElement.id'), 'source-text');

  await session.x('xdotool', ['type', '--delay', '15', 'Hello from the keyboard']);
  await waitFor('the typed text', async () => (await sourceText(app, 'main')) === 'Hello from the keyboard');
  await session.x('xdotool', ['key', 'ctrl+Return']);
  await waitFor('the translation', async () => (await outputText(app, 'main')) === '[zh-CN] Hello from the keyboard');
  assert.equal(await pageValue(app, 'main', "document.getElementById('meta').textContent"), '检测语言 en · 免费翻译');
  assert.equal(await pageValue(app, 'main', "document.getElementById('status').textContent"), '完成');
  assert.equal(await pageValue(app, 'main', "document.getElementById('char-count').textContent"), '23 字');
  assert.deepEqual(engine.requests, ['Hello from the keyboard']);
  await screenshot(session, 'main-980x640');

  await session.x('xdotool', ['windowsize', String(id), '760', '480']);
  await waitFor('the smallest main window', async () => {
    const info = await windowInfo(session, id);
    return info.width === 760 && info.height === 480;
  });
  await waitFor('the page to follow', () => app.eval('main', 'innerWidth === 760 && innerHeight === 480'));
  await screenshot(session, 'main-760x480');
});

test('title bar of the real window: double-click maximises and restores, a drag moves it', async (t) => {
  const {session, app} = await startApp(t);
  const id = await waitFor('the main window', () => shownWindow(session, MAIN));
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  const maximized = () => app.eval('main', '__QUORLIN__.window.getCurrentWindow().isMaximized()');
  // A point of the empty stretch: left of the action buttons, in the middle of the bar.
  const stretch = async () => {
    const info = await windowInfo(session, id);
    return [String(info.x + Math.round(info.width / 2)), String(info.y + 20)];
  };
  const doubleClick = async (point) => {
    await session.x('xdotool', ['mousemove', '--sync', ...point]);
    await session.x('xdotool', ['click', '--repeat', '2', '--delay', '60', '1']);
  };
  await doubleClick(await stretch());
  await waitFor('the window to maximise', maximized);
  await doubleClick(await stretch());
  await waitFor('the window to restore', async () => (await maximized()) === false);
  const buttonBox = await app.eval('main', "JSON.stringify(document.getElementById('btn-settings').getBoundingClientRect())");
  const box = JSON.parse(buttonBox);
  const info = await windowInfo(session, id);
  await doubleClick([String(info.x + Math.round(box.x + box.width / 2)), String(info.y + Math.round(box.y + box.height / 2))]);
  await waitFor('the button to act', () => app.eval('main', "!document.getElementById('view-settings').hidden"));
  assert.equal(await maximized(), false, 'a double-click on a button does not maximise');

  const before = await windowInfo(session, id);
  const [x, y] = (await stretch()).map(Number);
  await session.x('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  const pointerAt = (step) => session.x('xdotool', ['mousemove', '--sync', String(x + step), String(y + step / 2)]);
  await session.x('xdotool', ['mousedown', '1']);
  for (const step of [5, 20, 60, 120]) await pointerAt(step);
  // The move begins once the page's request has reached the window manager, which takes
  // longer on a loaded machine; until then the button stays down and the pointer keeps going.
  let step = 120;
  await waitFor('the window to follow the drag', async () => {
    step = step >= 300 ? 290 : step + 10;
    await pointerAt(step);
    return (await windowInfo(session, id)).x > before.x + 40;
  });
  await session.x('xdotool', ['mouseup', '1']);
});

test('quick window: toggled, kept out of main\'s way, hidden by Escape, deaf to main\'s events', async (t) => {
  const {session, app, engine} = await startApp(t);
  const toggle = () => app.eval('main', "__QUORLIN__.core.invoke('toggle_quick_cmd')");
  const mainId = await waitFor('the main window', () => shownWindow(session, MAIN));

  assert.equal(await toggle(), null);
  const quickId = await waitFor('the quick window to show', () => shownWindow(session, QUICK));
  const info = await windowInfo(session, quickId);
  assert.deepEqual([info.width, info.height], [500, 380]);
  await app.ready('quick');
  await waitFor('the quick page', () => app.eval('quick', 'window.__qlAppReady === true'));
  assert.equal(await app.eval('quick', "document.body.classList.contains('quick')"), true);
  await toggle();
  // The window manager hands the focus back to main when quick goes; main's focus in turn
  // hides quick (the policy), so let that settle before showing quick again.
  await waitFor('the quick window to hide and main to have the focus', async () =>
    (await isHidden(session, QUICK)) && (await activeWindow(session)) === mainId);
  await toggle();
  await waitFor('the quick window to show and take the focus', async () =>
    (await shownWindow(session, QUICK)) === quickId && (await activeWindow(session)) === quickId);
  await screenshot(session, 'quick-500x380');

  // Focusing main hides the quick window.
  await session.x('xdotool', ['windowactivate', '--sync', String(mainId)]);
  await waitFor('main to take the focus and the quick window to hide', async () =>
    (await activeWindow(session)) === mainId && (await isHidden(session, QUICK)));

  // Escape in the quick window hides it.
  await toggle();
  await waitFor('the quick window back with the focus', async () => (await activeWindow(session)) === quickId);
  await session.x('xdotool', ['key', 'Escape']);
  await waitFor('Escape to hide the quick window and main to have the focus', async () =>
    (await isHidden(session, QUICK)) && (await activeWindow(session)) === mainId);

  // An event for the main window reaches both pages; only main acts on it.
  await toggle();
  await waitFor('the quick window back', () => shownWindow(session, QUICK));
  const quickBefore = await sourceText(app, 'quick');
  await app.eval('main', "__QL_TEST__.emitNative('translate-text', '来自划词的文字')");
  await waitFor('main to translate it', async () => (await outputText(app, 'main')) === '[zh-CN] 来自划词的文字');
  assert.equal(await sourceText(app, 'main'), '来自划词的文字');
  assert.equal(await sourceText(app, 'quick'), quickBefore, 'the quick page left it alone');
  assert.notEqual(await outputText(app, 'quick'), '[zh-CN] 来自划词的文字');
  assert.deepEqual(engine.requests, ['来自划词的文字'], 'one translation, from main');
});

// Escape hides the quick window from its key press; the next opening gets every key typed,
// the first one too, whether Alt+Q or the title bar's quick button opens it.
test('after Escape, every key typed into the reopened quick window reaches its box', async (t) => {
  const {session, app} = await startApp(t);
  const mainId = await waitFor('the main window', () => shownWindow(session, MAIN));
  await app.ready('quick', 40000);
  await waitFor('the quick page', () => app.eval('quick', 'window.__qlAppReady === true'));
  const openers = [
    ['Alt+Q', () => session.x('xdotool', ['key', 'alt+q'])],
    ['Alt+Q again', () => session.x('xdotool', ['key', 'alt+q'])],
    ['the title bar\'s quick button', () => app.eval('main', "document.getElementById('btn-quick').click()")],
    ['Alt+Q once more', () => session.x('xdotool', ['key', 'alt+q'])],
  ];
  for (const [how, open] of openers) {
    await open();
    await waitFor(`${how} to show the quick window with the focus`, async () => {
      const id = await shownWindow(session, QUICK);
      return id && (await activeWindow(session)) === id ? id : 0;
    });
    await session.x('xdotool', ['type', '--delay', '40', 'hello']);
    await waitFor(`the last key typed after ${how}`, async () => (await sourceText(app, 'quick')).endsWith('o'));
    assert.equal(await sourceText(app, 'quick'), 'hello', `opened by ${how}`);
    await session.x('xdotool', ['key', 'Escape']);
    await waitFor('Escape to hide the quick window', async () =>
      (await isHidden(session, QUICK)) && (await activeWindow(session)) === mainId);
  }
});

// The quick window is built hidden a few seconds after start. What was copied before (a
// password, say) must not leave the machine or land in the history then: the clipboard is
// looked up when the user first opens the window, as it is at that moment.
test('the quick window looks up the clipboard at its first opening, not when it is built hidden', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  await copyOnce(session, 'copied before the start');
  const app = AppProcess.start(session, {env: engine.env});
  await app.ready();
  await waitFor('the main page', () => app.eval('main', 'window.__qlAppReady === true'));
  await app.ready('quick', 40000);
  await waitFor('the hidden quick page to finish its start', () => app.eval('quick', 'window.__qlAppReady === true'));
  assert.equal(await isHidden(session, QUICK), true);
  assert.equal(await app.eval('quick', 'document.visibilityState'), 'hidden');
  // A clipboard read of its own from the quick page, then a request of its own to the engine
  // (past the page, so no history entry): a look-up the quick page started at its start
  // would have reached the engine before either.
  assert.equal(await app.eval('quick', "__QUORLIN__.core.invoke('read_clipboard')"), 'copied before the start');
  const answer = await app.eval('quick', `quorlin.netTranslate('a request of the test',
      QuorlinEngine.requestSettings({}, {engine: 'google', targetLang: 'zh-CN', profile: 'general'}))`);
  assert.equal(answer.text, '[zh-CN] a request of the test');
  assert.deepEqual(engine.requests, ['a request of the test'], 'nothing of the clipboard reached the engine');
  const history = () => app.eval('main', "JSON.stringify(JSON.parse(localStorage.getItem('ql_history') || '[]').map((r) => r.src))");
  assert.equal(await history(), '[]', 'and nothing entered the history');
  assert.equal(await sourceText(app, 'quick'), '');

  await copyOnce(session, 'copied just before Alt+Q');
  await session.x('xdotool', ['key', 'alt+q']);
  await waitFor('Alt+Q to show the quick window', () => shownWindow(session, QUICK));
  await waitFor('the quick window to translate the clipboard of that moment', async () =>
    (await outputText(app, 'quick')) === '[zh-CN] copied just before Alt+Q');
  assert.equal(await sourceText(app, 'quick'), 'copied just before Alt+Q');
  assert.deepEqual(engine.requests, ['a request of the test', 'copied just before Alt+Q']);
  await waitFor('the look-up in the history', async () => (await history()) === JSON.stringify(['copied just before Alt+Q']));
  await screenshot(session, 'quick-first-opening');
});

// Read-aloud through the desktop's engine: a stand-in espeak-ng that has no voice for the
// language, as a system without the Chinese voice data answers.
// The program with its ALSA card list in a folder of the test's (soundCards: the folders in
// it), so what read-aloud finds does not depend on the machine's sound hardware.
async function startSpeakingApp(t, soundCards, env = () => ({})) {
  const session = await Session.start();
  t.after(() => session.stop());
  const engine = await startMockEngine((close) => t.after(close));
  const cards = join(session.dir, 'asound');
  mkdirSync(cards, {recursive: true});
  for (const folder of soundCards) mkdirSync(join(cards, folder), {recursive: true});
  const app = AppProcess.start(session, {env: {...engine.env, ...env(session), QL_SOUND_CARDS_DIR: cards}});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
  return {session, app};
}

test('a read-aloud that cannot start says why in the status line', async (t) => {
  // A sound card with a playback device, so the stand-in is asked at all.
  const {session, app} = await startSpeakingApp(t, ['card0/pcm0p'], (session) => {
    const bin = join(session.dir, 'bin');
    mkdirSync(bin, {recursive: true});
    writeFileSync(join(bin, 'espeak-ng'), '#!/bin/sh\ncat > /dev/null\n' +
        'echo "Error: The specified espeak-ng voice does not exist." >&2\nexit 1\n', {mode: 0o755});
    return {PATH: bin + ':' + process.env.PATH};
  });
  await app.eval('main', `(() => {
    document.getElementById('source-text').value = 'Read me aloud';
    document.getElementById('btn-go').click();
  })()`);
  await waitFor('the translation', async () => (await outputText(app, 'main')) === '[zh-CN] Read me aloud');
  await app.eval('main', "document.getElementById('btn-speak').click()");
  const status = () => pageValue(app, 'main',
      "[document.getElementById('status').textContent, document.getElementById('status').className]");
  await waitFor('the failure', async () => (await status())[0].startsWith('朗读失败'));
  assert.deepEqual(await status(), ['朗读失败：没有该语言的语音（espeak-ng 缺少 cmn）', 'status is-error']);
  assert.equal(await pageValue(app, 'main', "document.getElementById('btn-speak').textContent"), '朗读');
  await screenshot(session, 'main-read-aloud-failed');
});

// A machine with no sound at all: no sound server in the session's runtime folder and no
// sound card. The web view's English voice would end as if it had spoken, and espeak-ng (the
// Chinese path) might find the machine's own card; both say why nothing can be heard.
test('read-aloud with no audio output says so for a web voice and for espeak-ng', async (t) => {
  const {session, app} = await startSpeakingApp(t, []);
  const status = () => pageValue(app, 'main',
      "[document.getElementById('status').textContent, document.getElementById('btn-speak').textContent]");
  for (const target of ['en', 'zh-CN']) {
    await app.eval('main', `(() => {
      document.getElementById('target-lang').value = ${JSON.stringify(target)};
      document.getElementById('source-text').value = 'Read me aloud';
      document.getElementById('btn-go').click();
    })()`);
    await waitFor(`the translation into ${target}`, async () =>
      (await outputText(app, 'main')) === `[${target}] Read me aloud`);
    await app.eval('main', "document.getElementById('btn-speak').click()");
    await waitFor(`the ${target} failure`, async () => (await status())[0].startsWith('朗读失败'));
    assert.deepEqual(await status(), ['朗读失败：没有可用的音频设备', '朗读'], target);
    await screenshot(session, 'main-read-aloud-no-audio-' + target);
  }
  assert.equal(await app.eval('main', "speechSynthesis.getVoices().some((v) => v.lang.startsWith('en'))"), true,
      'the English text was meant for a web voice');
});
