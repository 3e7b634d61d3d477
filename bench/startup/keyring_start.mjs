// The start against the desktop's secret store as a fresh login session meets it: each start
// gets a new session (Xvfb, openbox, a new session bus on which GNOME Keyring is started on
// demand and has no login keyring, a new home), so every start pays the keyring's activation;
// against the same start with no session bus at all. Measured: exec until the main window's
// page has its first answer from native code (the `startup: first page answer` line, on the
// monotonic clock). The programs given alternate, round by round. Usage:
//   node bench/startup/keyring_start.mjs [--rounds N] PROGRAM...
import {spawn} from 'node:child_process';
import {existsSync} from 'node:fs';
import {Session, waitFor} from '../../tests/e2e/lib/session.mjs';
import {numberOption, median} from '../lib/measure.mjs';

const ROUNDS = numberOption('--rounds', 5);
const KEYRING = '/usr/bin/gnome-keyring-daemon';
const PROMPTER = '/usr/libexec/gcr-prompter';
const programs = process.argv.slice(2).filter((a, i, all) => a !== '--rounds' && all[i - 1] !== '--rounds');
if (!programs.length || !existsSync(KEYRING)) {
  console.error('usage: keyring_start.mjs [--rounds N] PROGRAM... (needs gnome-keyring)');
  process.exit(2);
}
const MARK = /startup: first page answer at ([0-9.]+) ms/;
const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

async function firstAnswer(program, withKeyring) {
  const session = await Session.start(withKeyring ? {busServices: {
    'org.freedesktop.secrets': `${KEYRING} --start --foreground --components=secrets`,
    'org.gnome.keyring.SystemPrompter': PROMPTER, 'org.gnome.keyring.PrivatePrompter': PROMPTER}} : {});
  try {
    const env = withKeyring ? {} : {DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent'};
    let output = '';
    const from = monotonicMs();
    const child = spawn(program, [], {env: {...session.env, ...env}, stdio: ['ignore', 'pipe', 'pipe']});
    session.children.push(child);  // ended with the session
    child.stdout.on('data', (c) => { output += c.toString(); });
    child.stderr.on('data', (c) => { output += c.toString(); });
    const at = await waitFor('the first page answer', () => output.match(MARK), 60000, 10);
    return Number(at[1]) - from;
  } finally {
    await session.stop();
  }
}

const results = programs.map(() => ({keyring: [], none: []}));
for (let round = 0; round < ROUNDS; ++round) {
  for (const [i, program] of programs.entries()) {
    results[i].keyring.push(await firstAnswer(program, true));
    results[i].none.push(await firstAnswer(program, false));
  }
}
console.log(`| exec to first page answer, median of ${ROUNDS} (ms) | keyring started on demand, no login keyring | no session bus | ratio |`);
console.log('|---|---|---|---|');
for (const [i, program] of programs.entries()) {
  const k = median(results[i].keyring), n = median(results[i].none);
  console.log(`| ${program} | ${k.toFixed(0)} (${results[i].keyring.map((x) => x.toFixed(0)).join(', ')}) | ` +
      `${n.toFixed(0)} (${results[i].none.map((x) => x.toFixed(0)).join(', ')}) | ${(k / n).toFixed(2)}x |`);
}
