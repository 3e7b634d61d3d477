// A private desktop for one end-to-end test: its own Xvfb, window manager, session bus and
// home folders, so tests never see each other's windows, storage or settings.
import {spawn, execFile, execFileSync} from 'node:child_process';
import {mkdtempSync, mkdirSync, rmSync, readFileSync, writeFileSync, existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve, dirname} from 'node:path';
import {fileURLToPath} from 'node:url';
import {createConnection} from 'node:net';
import {promisify} from 'node:util';

const execFileP = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..', '..');
export const appBinary = process.env.QUORLIN_BIN || join(repoRoot, 'build', 'test', 'src', 'quorlin');

// Polls until check() returns a truthy value; fails with `what` after timeoutMs.
export async function waitFor(what, check, timeoutMs = 20000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}` + (lastError ? `: ${lastError.message}` : ''));
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

function startXvfb(env, screen) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'],
        {env, stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) resolvePromise({child, display: ':' + text.trim()});
    });
    child.on('exit', (code) => reject(new Error('Xvfb ended with ' + code)));
  });
}

// A session bus configuration of the test's own, whose only activatable services are those
// given, so what the machine has installed cannot be started behind the test's back.
function privateBusConfig(dir, services) {
  const serviceDir = join(dir, 'bus-services');
  mkdirSync(serviceDir, {recursive: true});
  for (const [name, exec] of Object.entries(services)) {
    writeFileSync(join(serviceDir, name + '.service'), `[D-BUS Service]\nName=${name}\nExec=${exec}\n`);
  }
  const config = join(dir, 'bus.conf');
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${serviceDir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  return config;
}

export class Session {
  // busServices: {name: command line}, the only services the session bus starts on demand
  // (absent: the desktop's usual session bus, which starts what the machine has installed).
  static async start({windowManager = true, screen = '1600x1000x24', busServices = null} = {}) {
    const s = new Session();
    s.dir = mkdtempSync(join(tmpdir(), 'ql-e2e-'));
    const home = join(s.dir, 'home');
    const runtime = join(s.dir, 'runtime');
    for (const d of [home, runtime, join(s.dir, 'tmp')]) mkdirSync(d, {recursive: true, mode: 0o700});
    s.env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local', 'share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: runtime,
      TMPDIR: join(s.dir, 'tmp'),
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      LIBGL_ALWAYS_SOFTWARE: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      // No proxy of the desktop the tests run on: GLib's resolver that knows of none.
      GIO_USE_PROXY_RESOLVER: 'dummy',
    };
    // A sanitizer build is run with the caller's sanitizer settings (see tools/run-tests.sh).
    for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
      if (process.env[name] !== undefined) s.env[name] = process.env[name];
    }
    const {child, display} = await startXvfb(s.env, screen);
    s.children = [child];
    s.env.DISPLAY = display;
    const busArgs = ['--fork', '--print-address=1', '--print-pid=1'];
    busArgs.push(busServices ? '--config-file=' + privateBusConfig(s.dir, busServices) : '--session');
    const bus = await execFileP('dbus-daemon', busArgs, {env: s.env});
    const [address, pid] = bus.stdout.trim().split('\n');
    s.env.DBUS_SESSION_BUS_ADDRESS = address;
    s.busPid = Number(pid);
    if (windowManager) {
      const wm = spawn('openbox', ['--sm-disable'], {env: s.env, stdio: 'ignore'});
      s.children.push(wm);
      await waitFor('the window manager', async () => {
        const {stdout} = await execFileP('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {env: s.env});
        return /window id/.test(stdout);
      });
    }
    return s;
  }

  get debugLogPath() { return join(this.env.TMPDIR, 'quorlin-debug.log'); }

  debugLog() { return existsSync(this.debugLogPath) ? readFileSync(this.debugLogPath, 'utf8') : ''; }

  // With QL_SCREENSHOT_DIR set, saves the whole screen there as NAME.png.
  async screenshot(name) {
    const dir = process.env.QL_SCREENSHOT_DIR;
    if (!dir) return;
    mkdirSync(dir, {recursive: true});
    await this.x('import', ['-window', 'root', join(dir, name + '.png')]);
  }

  async x(command, args) {
    const {stdout} = await execFileP(command, args, {env: this.env});
    return stdout;
  }

  async stop() {
    for (const app of this.apps || []) await app.stop();
    for (const child of this.children.reverse()) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const gone = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await gone;
    }
    if (this.busPid) {
      try { process.kill(this.busPid, 'SIGTERM'); } catch (e) { /* already gone */ }
    }
    // WebKit's helper processes may still be writing for a moment after the program ended.
    rmSync(this.dir, {recursive: true, force: true, maxRetries: 10, retryDelay: 200});
  }
}

// One running instance of the program inside a session.
export class AppProcess {
  static start(session, {env = {}, control = true, name = 'app'} = {}) {
    const a = new AppProcess();
    a.session = session;
    a.controlPath = join(session.dir, `${name}.sock`);
    a.stdout = '';
    a.stderr = '';
    const fullEnv = {...session.env, ...env};
    if (control) fullEnv.QL_TEST_CONTROL = a.controlPath;
    a.child = spawn(appBinary, [], {env: fullEnv, stdio: ['ignore', 'pipe', 'pipe']});
    a.child.stdout.on('data', (c) => { a.stdout += c.toString(); });
    a.child.stderr.on('data', (c) => { a.stderr += c.toString(); });
    a.exited = new Promise((r) => a.child.on('exit', (code, signal) => r({code, signal})));
    (session.apps ||= []).push(a);
    return a;
  }

  get pid() { return this.child.pid; }

  // Evaluates a JavaScript expression in a window's page; a promise is awaited.
  async eval(window, script, timeoutMs = 30000) {
    await waitFor('the control socket', () => existsSync(this.controlPath), timeoutMs);
    return new Promise((resolvePromise, reject) => {
      const socket = createConnection(this.controlPath);
      let reply = '';
      const timer = setTimeout(() => { socket.destroy(); reject(new Error('control reply timed out')); }, timeoutMs);
      socket.on('connect', () => socket.write(JSON.stringify({window, script}) + '\n'));
      socket.on('data', (c) => { reply += c.toString(); });
      socket.on('error', (e) => { clearTimeout(timer); reject(e); });
      socket.on('end', () => {
        clearTimeout(timer);
        try {
          const parsed = JSON.parse(reply);
          if (parsed.ok) resolvePromise(parsed.value); else reject(new Error(parsed.error));
        } catch (e) {
          reject(new Error('bad control reply: ' + reply));
        }
      });
    });
  }

  // Waits until the window's page has loaded and its page API is present.
  async ready(window = 'main', timeoutMs = 30000) {
    await waitFor(`page of ${window}`, async () => {
      try {
        return await this.eval(window, "document.readyState === 'complete' && !!window.__QUORLIN__", 5000);
      } catch (e) {
        if (/no window/.test(e.message)) return false;
        throw e;
      }
    }, timeoutMs, 200);
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
  }
}

// X11 helpers over xdotool/xwininfo/xprop.
export async function findWindows(session, title) {
  try {
    const out = await session.x('xdotool', ['search', '--all', '--name', `^${title}$`]);
    return out.split('\n').filter(Boolean).map(Number);
  } catch (e) {
    return [];
  }
}

export async function windowInfo(session, id) {
  const out = await session.x('xwininfo', ['-id', String(id)]);
  const num = (label) => Number((out.match(new RegExp(label + ':\\s+(-?\\d+)')) || [])[1]);
  return {
    width: num('Width'),
    height: num('Height'),
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    mapState: (out.match(/Map State:\s+(\w+)/) || [])[1],
  };
}

export async function activeWindow(session) {
  try {
    return Number((await session.x('xdotool', ['getactivewindow'])).trim());
  } catch (e) {
    return 0;
  }
}

// The colour of one screen pixel, as "#rrggbb".
export function screenPixel(session, x, y) {
  const out = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'],
      {env: session.env}).toString();
  return (out.match(/#[0-9A-F]{6}/i) || [''])[0].toLowerCase();
}
