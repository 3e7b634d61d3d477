// The single-instance decision. Of starts at the same instant one runs and every other one
// hands over to it and exits 0, also before the winner has made its window. Against strangers
// (windows of another program titled like the main window, one naming no process, one naming
// its own, one naming a process of another user): none of them makes a start exit or receives
// the activation; the real running instance still does, even when the strangers come first in
// the window tree.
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

  // The strangers' windows are not taken for a running instance.
  const first = AppProcess.start(session, {name: 'first'});
  await first.ready();
  assert.ok(!first.stderr.includes(HAND_OVER), first.stderr);
  assert.equal(first.child.exitCode, null, 'the first start runs');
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

// Each round: two starts spawned in the same instant, in a fresh desktop. Exactly one keeps
// running with one main window; the other found it (handing over) and ended with 0.
test('two starts at the same instant give one instance and one main window', async (t) => {
  for (let round = 1; round <= 3; round++) {
    const session = await Session.start();
    try {
      const starts = [AppProcess.start(session, {name: `a${round}`}), AppProcess.start(session, {name: `b${round}`})];
      const ended = await waitFor(`round ${round}: one start to end`,
          () => starts.find((a) => a.child.exitCode !== null || a.child.signalCode !== null), 60000);
      assert.equal(ended.child.exitCode, 0, `round ${round}: ${ended.stderr}`);
      assert.ok(ended.stderr.includes(HAND_OVER), `round ${round}: ${ended.stderr}`);
      const runner = starts.find((a) => a !== ended);
      await runner.ready();
      assert.equal(runner.child.exitCode, null, `round ${round}: the winner runs`);
      const windows = await waitFor('the main window', async () => {
        const found = await findWindows(session, TITLE);
        return found.length > 0 && found;
      });
      assert.equal(windows.length, 1, `round ${round}: main windows ${windows}`);
      await waitFor('the main window to show', async () => (await windowInfo(session, windows[0])).mapState === 'IsViewable');
      await session.screenshot(`single-instance-round-${round}`);
    } finally {
      await session.stop();
    }
  }
});

// A winner whose main window is closed to the tray still gets the hand-over of a start that
// lost: the window comes back.
test('a start that loses to a running instance brings its hidden main window back', async (t) => {
  const session = await Session.start();
  t.after(() => session.stop());
  const first = AppProcess.start(session, {name: 'first'});
  await first.ready();
  const [ours] = await waitFor('the main window', async () => {
    const found = await findWindows(session, TITLE);
    return found.length > 0 && found;
  });
  await first.eval('main', '__QUORLIN__.window.getCurrentWindow().hide()');
  await waitFor('the main window to hide', async () => (await windowInfo(session, ours)).mapState === 'IsUnMapped');
  const second = AppProcess.start(session, {name: 'second', control: false});
  const {code} = await waitFor('the second start to end', () => second.child.exitCode !== null && {code: second.child.exitCode});
  assert.equal(code, 0);
  assert.ok(session.debugLog().includes(`[${second.pid}] single instance: process ${first.pid} runs already; handing over to it\n`), session.debugLog());
  await waitFor('the main window to come back', async () => (await windowInfo(session, ours)).mapState === 'IsViewable');
});
