// The pages' fontconfig file: every web process (in WebKit's sandbox) is started with it and
// can read it, the pages' text is laid out in the installed fonts through it, and a program
// started for the user (the browser, through xdg-open) gets the desktop's configuration.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {webProcesses} from './lib/processes.mjs';

const environOf = (pid) => Object.fromEntries(readFileSync(`/proc/${pid}/environ`, 'utf8')
  .split('\0').filter(Boolean).map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));

test('web processes read the pages\' fontconfig file in their sandbox; the browser does not get it', async (t) => {
  const session = await Session.start({windowManager: false});
  t.after(() => session.stop());
  const bin = join(session.dir, 'bin');
  mkdirSync(bin);
  const record = join(session.dir, 'browser-environment.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nenv > '${record}.part' && mv '${record}.part' '${record}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const app = AppProcess.start(session, {env: {PATH: `${bin}:${session.env.PATH}`}});
  await app.ready('main', 60000);

  const file = join(session.env.XDG_CACHE_HOME, 'com.quorlin.desktop', 'fontconfig', 'quorlin-page-fonts.conf');
  const text = readFileSync(file, 'utf8');
  assert.match(text, /<include ignore_missing="no">fonts\.conf<\/include>/);
  const processes = webProcesses(app.pid);
  assert.ok(processes.length > 0, 'a web process runs');
  for (const pid of processes) {
    assert.equal(environOf(pid).FONTCONFIG_FILE, file, `web process ${pid}`);
    // Its root is the sandbox's: the file must be there too.
    assert.equal(readFileSync(`/proc/${pid}/root${file}`, 'utf8'), text, `web process ${pid}`);
  }
  // With a configuration it could not load the process would have no font at all, and every
  // family would measure alike.
  const widths = await app.eval('main', `(() => {
    const context = document.createElement('canvas').getContext('2d');
    return ['"Noto Sans CJK SC"', '"DejaVu Sans"', 'monospace'].map((family) => {
      context.font = '20px ' + family;
      return context.measureText('翻译 Quorlin iii').width;
    });
  })()`);
  assert.equal(new Set(widths).size, 3, widths.join());
  await session.screenshot('page-fonts-main');

  assert.equal(await app.eval('main', `__QUORLIN__.core.invoke('open_url', {url: 'https://example.com/fonts'})`), null);
  await waitFor('the browser to start', () => existsSync(record));
  const browser = readFileSync(record, 'utf8');
  assert.doesNotMatch(browser, /^FONTCONFIG_FILE=/m, browser);
  assert.match(browser, /^DISPLAY=/m);
  await app.stop();
  assert.equal(app.child.exitCode, 0, app.stderr.slice(-2000));
});
