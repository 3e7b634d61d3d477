// The setup step in the real program: windows built hidden after start, closing the main
// window, links handed to the desktop, the autostart entry, and the start-up watchdog.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo, activeWindow} from './lib/session.mjs';

const MAIN = '岚栖 Quorlin';

test('about four seconds after start the secondary windows exist, hidden', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  for (const title of ['Quorlin 快捷菜单', '速查翻译', '原位翻译']) {
    const id = await waitFor(`the window ${title}`, async () => (await findWindows(session, title))[0], 15000);
    assert.equal((await windowInfo(session, id)).mapState, 'IsUnMapped', title);
  }
  const mainId = (await findWindows(session, MAIN))[0];
  assert.equal((await windowInfo(session, mainId)).mapState, 'IsViewable');
  assert.ok(session.debugLog().includes('show_main: main 窗口已显示并聚焦'));
});

test('closing the main window hides it and the program keeps running', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session);
  await app.ready();
  const id = await waitFor('the main window', async () => (await findWindows(session, MAIN))[0]);
  await waitFor('it to map', async () => (await windowInfo(session, id)).mapState === 'IsViewable');
  // The ball comes up beside it at start; only once it is there does the focus stay where it
  // is put, and Alt+F4 goes to the window that has it.
  await waitFor('the ball', async () => {
    for (const ball of await findWindows(session, '岚栖小浮窗')) {
      if ((await windowInfo(session, ball)).mapState === 'IsViewable') return true;
    }
    return false;
  });
  // Through the window manager's own close request (Alt+F4 in openbox)…
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  await waitFor('main to have the focus', async () => (await activeWindow(session)) === id);
  await session.x('xdotool', ['key', 'alt+F4']);
  await waitFor('main to hide', async () => (await windowInfo(session, id)).mapState === 'IsUnMapped');
  assert.equal(app.child.exitCode, null, 'still running');
  // …and through the page's own close button.
  await app.eval('main', '__QUORLIN__.window.getCurrentWindow().show()');
  await waitFor('main to show', async () => (await windowInfo(session, id)).mapState === 'IsViewable');
  await app.eval('main', '__QUORLIN__.window.getCurrentWindow().close()');
  await waitFor('main to hide again', async () => (await windowInfo(session, id)).mapState === 'IsUnMapped');
  assert.equal(app.child.exitCode, null);
  assert.equal(await app.eval('main', "document.readyState"), 'complete', 'the page lives on');
});

test('links go to the desktop URL handler as one argument; the autostart entry comes and goes', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const bin = join(session.dir, 'bin');
  mkdirSync(bin);
  const record = join(session.dir, 'opened.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${record}'; done\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const app = AppProcess.start(session, {env: {PATH: `${bin}:${session.env.PATH}`}});
  await app.ready();
  const opened = () => (existsSync(record) ? readFileSync(record, 'utf8') : '');

  const url = 'https://example.com/a?b=1&c=$(touch x)|y';
  assert.equal(await app.eval('main', `__QUORLIN__.core.invoke('open_url', {url: ${JSON.stringify('  ' + url + '\u3000')}})`), null);
  await waitFor('the handler to run', () => opened() === url + '\n');
  const refusal = (u) => app.eval('main', `__QUORLIN__.core.invoke('open_url', {url: ${JSON.stringify(u)}}).catch((e) => e)`);
  assert.equal(await refusal('ftp://example.com/f'), '仅支持打开安全的 http/https 网络链接');
  assert.equal(await refusal('HTTPS://example.com'), '仅支持打开安全的 http/https 网络链接');
  assert.equal(await refusal('https://example.com/\u0085x'), '链接包含非法控制字符');
  // A page's new browsing context (opened from a real click, as pages do): web links reach
  // the browser, anything else is dropped.
  await app.eval('main', `(() => {
    const cover = document.createElement('button');
    cover.id = 'cover';
    Object.assign(cover.style, {position: 'fixed', inset: '0', zIndex: '99999', opacity: '0'});
    cover.addEventListener('click', () => {
      window.quorlin.openUrl('ftp://example.com/x');
      window.open('https://example.com/popup');
    });
    document.body.appendChild(cover);
    return true;
  })()`);
  const id = await waitFor('the main window', async () => (await findWindows(session, MAIN))[0]);
  await session.x('xdotool', ['mousemove', '--window', String(id), '400', '300', 'click', '1']);
  await waitFor('the popup link', () => opened().endsWith('https://example.com/popup\n'));
  assert.equal(opened(), `${url}\nhttps://example.com/popup\n`);

  const entry = join(session.env.XDG_CONFIG_HOME, 'autostart', 'quorlin.desktop');
  assert.equal(await app.eval('main', "__QUORLIN__.core.invoke('get_autostart')"), false);
  assert.equal(await app.eval('main', "window.quorlin.setAutostart(true)"), true);
  assert.match(readFileSync(entry, 'utf8'), /^\[Desktop Entry\]\n[^]*\nName=Quorlin\n[^]*\nExec="\/[^"]+quorlin"\n/);
  assert.equal(await app.eval('main', "window.quorlin.getAutostart()"), true);
  assert.equal(await app.eval('main', "window.quorlin.setAutostart(false)"), false);
  assert.equal(existsSync(entry), false);
  assert.equal(await app.eval('main', "window.quorlin.getAutostart()"), false);
});

test('no web process in time: marker, restart without the sandbox, then a give-up only', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const env = {QL_TEST_WATCHDOG_DELAY_MS: '300', QL_TEST_WATCHDOG_PROBE: 'absent'};
  const first = AppProcess.start(session, {env, control: false});
  const restartLine = 'Quorlin: WebView2 未能启动（疑似 sandbox 卡死），写降级标记并自动重启…';
  const {code} = await first.exited;
  assert.equal(code, 0);
  assert.ok(first.stderr.includes(restartLine), first.stderr);
  const marker = join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', '.nosandbox');
  assert.equal(readFileSync(marker, 'utf8'), '1');
  // The restarted program shares our stderr: it finds the marker, runs without the sandbox,
  // and its own watchdog then only gives up.
  await waitFor('the restarted program', () => first.stderr.includes('Quorlin: 检测到降级标记 → --no-sandbox'));
  await waitFor('its give-up line', () => first.stderr.includes('Quorlin: 降级模式下 WebView2 仍未能启动，放弃自动重启'));
  const ids = await waitFor('its main window', async () => {
    const found = await findWindows(session, MAIN);
    return found.length === 1 && found;
  });
  const pid = Number((await session.x('xdotool', ['getwindowpid', String(ids[0])])).trim());
  assert.notEqual(pid, first.pid);
  process.kill(pid, 'SIGTERM');
});
