// The single-instance hand-over against strangers: windows of another program titled like the
// main window, one naming no process, one naming its own, one naming a process of another user.
// None of them makes a start exit or receives the activation; the real running instance still
// does, even when the strangers come first in the window tree.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {dirname, join} from 'node:path';
import {Session, AppProcess, appBinary, waitFor, findWindows, windowInfo} from './lib/session.mjs';

const TITLE = '岚栖 Quorlin';
const HAND_OVER = 'try_bring_existing_instance: 发现已运行窗口，拉至前台并退出本次启动';
const buildDir = dirname(dirname(appBinary));
const toolDir = process.env.QL_E2E_TOOLS || join(buildDir, 'tests', 'e2e', 'tools');

// A planted window (tests/e2e/tools/titled_window.c) that reports every client message it gets.
async function plantStranger(session, pid) {
  const args = pid === undefined ? [TITLE] : [TITLE, String(pid)];
  const child = spawn(join(toolDir, 'ql-titled-window'), args, {env: session.env, stdio: ['pipe', 'pipe', 'inherit']});
  session.children.push(child);
  const stranger = {child, lines: []};
  let partial = '';
  child.stdout.on('data', (chunk) => {
    const parts = (partial + chunk.toString()).split('\n');
    partial = parts.pop();
    stranger.lines.push(...parts);
  });
  const line = await waitFor('the stranger window', () => stranger.lines.find((l) => l.startsWith('window ')));
  stranger.id = Number(line.split(' ')[1]);
  return stranger;
}

test('windows titled like the main window by other programs neither stop a start nor get its activation', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const strangers = [await plantStranger(session)];
  strangers.push(await plantStranger(session, strangers[0].child.pid));  // its own process
  strangers.push(await plantStranger(session, 1));  // root's init: another user, another program
  assert.equal((await findWindows(session, TITLE)).length, 3);

  const first = AppProcess.start(session, {name: 'first'});
  await first.ready();
  assert.ok(!first.stderr.includes(HAND_OVER), first.stderr);
  assert.equal(first.child.exitCode, null, 'the first start runs');
  assert.ok(session.debugLog().includes(`[${first.pid}] single instance: a window titled like the main window belongs to no running Quorlin of this user; starting normally\n`));
  const ours = await waitFor('our own main window', async () =>
    (await findWindows(session, TITLE)).find((id) => !strangers.some((s) => s.id === id)));
  await first.eval('main', '__QUORLIN__.window.getCurrentWindow().hide()');
  await waitFor('the main window to hide', async () => (await windowInfo(session, ours)).mapState === 'IsUnMapped');

  // With the strangers earlier in the tree, the second start still finds the real instance.
  const second = AppProcess.start(session, {name: 'second', control: false});
  const {code} = await waitFor('the second start to end', () => second.child.exitCode !== null && {code: second.child.exitCode});
  assert.equal(code, 0);
  assert.ok(second.stderr.includes(HAND_OVER), second.stderr);
  await waitFor('the real main window to come back', async () => (await windowInfo(session, ours)).mapState === 'IsViewable');
  for (const stranger of strangers) {
    assert.deepEqual(stranger.lines.filter((l) => l.startsWith('message ')), [], `stranger ${stranger.id} got a message`);
  }
});
