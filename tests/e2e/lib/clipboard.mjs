// The real clipboard of an e2e session, through xclip.
import {spawn} from 'node:child_process';
import {waitFor} from './session.mjs';

// Runs a shell line in the session (xclip serves the selection from a child that outlives
// the line, so its output goes nowhere).
export function shell(session, line, input) {
  return new Promise((resolve, reject) => {
    const child = spawn('sh', ['-c', line], {env: session.env, stdio: ['pipe', 'pipe', 'inherit']});
    let out = Buffer.alloc(0);
    child.stdout.on('data', (c) => { out = Buffer.concat([out, c]); });
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${line}: exit ${code}`))));
    // A line that reads no input may end before its input is written; its exit code decides.
    child.stdin.on('error', () => {});
    child.stdin.end(input ?? '');
  });
}

const quoted = (text) => `'${text.replaceAll("'", "'\\''")}'`;
export const copyLine = (text, selection = 'clipboard') =>
  `printf %s ${quoted(text)} | xclip -selection ${selection} -i >/dev/null 2>&1`;
// Two copies of the same text 300 ms apart, as one quick hand would make them; the answer is
// how far apart the two copies really took the clipboard (a busy machine stretches it).
export const copyTwice = async (session, text) => {
  const out = await shell(session, `${copyLine(text)}; date +%s%3N; sleep 0.3; ${copyLine(text)}; date +%s%3N`);
  const [first, second] = out.toString().trim().split('\n').map(Number);
  return second - first;
};
export const copyOnce = (session, text) => shell(session, copyLine(text));
// A text of any length, given to xclip on its standard input (a megabyte does not fit in one
// argument). A text this long goes out in an incremental transfer, which xclip serves to one
// reader at a time; the program's clipboard watcher reads each new text at once, and a reader
// that gives up half way (the watcher does after a few seconds on a busy machine) leaves xclip
// waiting for it, every later reader (Ctrl+V's too) stalled. So the text counts as copied once
// a whole read has gone through after the watcher's read is over; otherwise it is copied anew.
const WATCHER_READ_DONE_MS = 5000;
const readsWhole = async (session, text) =>
  Number((await shell(session, 'timeout 8 xclip -selection clipboard -o 2>/dev/null | wc -c')).toString()) ===
    Buffer.byteLength(text);
export async function copyLong(session, text) {
  for (let attempt = 1; attempt <= 4; ++attempt) {
    const copied = Date.now();
    await shell(session, 'xclip -selection clipboard -i >/dev/null 2>&1', text);
    const served = await waitFor('the clipboard to hold the text', () => readsWhole(session, text))
      .then(() => true, () => false);
    if (!served) continue;
    await waitFor('the watcher\'s read to be over', () => Date.now() - copied >= WATCHER_READ_DONE_MS, 10000);
    if (await readsWhole(session, text)) return;
  }
  throw new Error('xclip did not serve the long text whole');
}
export const clipboardText = async (session, target = 'UTF8_STRING') =>
  (await shell(session, `xclip -selection clipboard -o -t ${target}`)).toString('utf8');

// Double copies until one pair lands within the double-copy window (a busy machine can pull
// the two apart, and such a pair proves nothing); the answer is the text of that pair. The
// watcher sees each copy up to one 120 ms poll late, so a pair up to 500 ms apart is seen
// inside the window's 680 ms with room for a late poll.
export async function landedDoubleCopy(session, prefix) {
  for (let attempt = 1; attempt <= 12; ++attempt) {
    const text = `${prefix} ${attempt}`;
    if ((await copyTwice(session, text)) <= 500) return text;
  }
  throw new Error('no double copy landed within 300..500 ms of each other');
}
