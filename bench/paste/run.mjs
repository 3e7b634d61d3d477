// How long a large Ctrl+V into the main window's source box holds the windows. The real
// program under Xvfb (its own session), the real clipboard (xclip) and a real key press
// (xdotool); each round empties the box, puts the text on the clipboard, presses Ctrl+V and
// times, from just before the key press:
//   - blocked: until a call into the quick window answers (the windows share one web
//     process, so this is how long every window waited);
//   - counted: until the main page's counter shows the whole length.
//     QUORLIN_BIN=build/test/src/quorlin node bench/paste/run.mjs [--rounds 5]
import {Session, AppProcess, waitFor, findWindows, windowInfo} from '../../tests/e2e/lib/session.mjs';
import {startMockEngine} from '../../tests/e2e/lib/mock_engine.mjs';
import {copyLong} from '../../tests/e2e/lib/clipboard.mjs';
import {numberOption, median} from '../lib/measure.mjs';

const rounds = numberOption('--rounds', 5);
const line = 'The quick brown fox jumps over the lazy dog, and then it rests for a while.\n';
const textOf = (length) => line.repeat(Math.ceil(length / line.length)).slice(0, length);
const SIZES = [['1.00 MB', 1000000], ['0.50 MB', 500000], ['over 1 MiB (refused)', 1100000]];

const session = await Session.start();
const engine = await startMockEngine(() => {});
const app = AppProcess.start(session, {env: engine.env});
try {
  for (const label of ['main', 'quick']) {
    await app.ready(label, 60000);
    await waitFor(`${label} started`, () => app.eval(label, 'window.__qlAppReady === true'), 60000);
  }
  const id = await waitFor('the main window', async () => {
    for (const w of await findWindows(session, '岚栖 Quorlin')) if ((await windowInfo(session, w)).mapState === 'IsViewable') return w;
    return 0;
  });
  await session.x('xdotool', ['windowactivate', '--sync', String(id)]);
  const counter = () => app.eval('main', "document.getElementById('char-count').textContent");
  for (const [name, length] of SIZES) {
    const text = textOf(length);
    const refused = length > 1048576;
    const blocked = [];
    const counted = [];
    for (let round = 0; round < rounds; ++round) {
      await app.eval('main', "(document.getElementById('btn-clear').click(), document.getElementById('source-text').focus(), true)");
      await copyLong(session, text);
      const start = performance.now();
      await session.x('xdotool', ['key', 'ctrl+v']);
      await app.eval('quick', '1', 60000);
      blocked.push(performance.now() - start);
      await waitFor('the paste', async () => (refused
        ? (await app.eval('main', "document.getElementById('status').textContent")).startsWith('未粘贴')
        : (await counter()) === length + ' 字'), 60000, 10);
      counted.push(performance.now() - start);
    }
    const ms = (values) => `${Math.round(median(values))} ms (${values.map(Math.round).join(', ')})`;
    console.log(`${name}: blocked ${ms(blocked)}; ${refused ? 'refusal shown' : 'counted'} ${ms(counted)}`);
  }
} finally {
  await session.stop();
  process.exit(0);
}
