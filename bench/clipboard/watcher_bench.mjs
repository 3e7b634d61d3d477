// The clipboard watcher's cost in the real program under Xvfb: its thread's CPU time per
// minute of idle running, and the time from the second of two copies to `clipboard-changed`
// reaching the main page.
//   node bench/clipboard/watcher_bench.mjs [--idle-seconds 60] [--copies 20]
import {spawn} from 'node:child_process';
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {TICKS_PER_SECOND, numberOption, cpuTicks, threadCpuSeconds} from '../lib/measure.mjs';

const idleSeconds = numberOption('--idle-seconds', 60);
const copies = numberOption('--copies', 20);
const cpuSeconds = (pid, threadName) =>
  threadName ? threadCpuSeconds(pid, threadName) : cpuTicks([pid]) / TICKS_PER_SECOND;

const sh = (session, line) => new Promise((resolve, reject) => {
  const child = spawn('sh', ['-c', line], {env: session.env, stdio: ['ignore', 'pipe', 'ignore']});
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(line))));
});
const copyLine = (text) => `printf %s '${text}' | xclip -selection clipboard -i >/dev/null 2>&1`;
// Two copies 300 ms apart; prints when the second one owned the clipboard (ms since 1970).
const copyTwice = (session, text) =>
  sh(session, `${copyLine(text)}; sleep 0.3; ${copyLine(text)}; date +%s%3N`).then(Number);

const session = await Session.start();
try {
  const app = AppProcess.start(session);
  await app.ready();
  await waitFor('the page', () => app.eval('main', 'window.__qlAppReady === true'));

  const watcherBefore = cpuSeconds(app.pid, 'ql-clipwatch');
  const processBefore = cpuSeconds(app.pid);
  await new Promise((r) => setTimeout(r, idleSeconds * 1000));
  const perMinute = (s) => (s * 60) / idleSeconds;
  const watcher = perMinute(cpuSeconds(app.pid, 'ql-clipwatch') - watcherBefore);
  const whole = perMinute(cpuSeconds(app.pid) - processBefore);
  console.log(`idle ${idleSeconds} s: watcher thread ${(watcher * 1000).toFixed(1)} ms CPU per minute, ` +
              `whole process ${(whole * 1000).toFixed(1)} ms per minute`);

  await app.eval('main', `(async () => {
    window.__benchArrivals = [];
    await __QUORLIN__.event.listen('clipboard-changed', (e) => window.__benchArrivals.push([Date.now(), e.payload]));
    return true; })()`);
  const delays = [];
  for (let i = 0; i < copies; ++i) {
    const text = `bench copy ${i}`;
    const second = await copyTwice(session, text);
    const arrived = await waitFor('clipboard-changed', async () => {
      const list = await app.eval('main', 'window.__benchArrivals');
      const hit = list.find(([, payload]) => payload === text);
      return hit && hit[0];
    }, 10000, 5);
    delays.push(arrived - second);
    await new Promise((r) => setTimeout(r, 800));  // past the double-copy window
  }
  delays.sort((a, b) => a - b);
  const at = (q) => delays[Math.min(delays.length - 1, Math.floor(q * delays.length))];
  console.log(`second copy to clipboard-changed in the page (${copies} double copies): ` +
              `p50 ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${delays[delays.length - 1]} ms`);
} finally {
  await session.stop();
}
