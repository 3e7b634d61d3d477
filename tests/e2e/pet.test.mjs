// The companion on the real float ball under Xvfb: a skin chosen through "skin-changed" is
// still on the ball after the program quits and starts again in the same home; and every skin
// on the ball, idle and working, on a light and a dark desktop. With QL_SCREENSHOT_DIR set it
// leaves a picture of the ball for each of these (pet-ball-<skin>-<state>-<desktop>.png) and
// of the whole screen after the restart.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {Session, AppProcess, waitFor, findWindows, windowInfo} from './lib/session.mjs';

const FLOAT = '岚栖小浮窗';
const SKIN_IDS = ['basic', 'cat', 'dragon', 'rabbit', 'panda', 'fox', 'unicorn'];
const DESKTOPS = {light: '#e9edf2', dark: '#23262b'};

async function startApp(session, name) {
  const app = AppProcess.start(session, {name});
  try {
    await app.ready('float', 40000);
  } catch (e) {
    throw new Error(`${e.message} (exit ${app.child.exitCode}); stderr: ${app.stderr}`);
  }
  await waitFor('the float page', () => app.eval('float', 'window.__qlAppReady === true'));
  return app;
}

async function ballWindow(session) {
  for (const id of await findWindows(session, FLOAT)) {
    const info = await windowInfo(session, id);
    if (info.mapState === 'IsViewable') return {id, ...info};
  }
  return null;
}

// What the ball shows: the renderer, its skin, its pose image and whether that image decoded.
const shown = (app) => app.eval('float', `(() => {
  const sprite = document.querySelector('#pet-mount .sprite-pet');
  const image = sprite && sprite.querySelector('.sprite-pet-image');
  return {
    kind: window.__pet instanceof window.QuorlinPet.SpritePet ? 'sprite' : (window.__pet && window.__pet.icon ? 'icon' : 'none'),
    skin: sprite ? sprite.dataset.skin : null,
    pose: image ? image.getAttribute('src').replace(/^.*\\//, '') : null,
    decoded: image ? image.complete && image.naturalWidth === 288 : null,
    stored: localStorage.getItem('ql_pet_skin'),
  };
})()`);

// With QL_SCREENSHOT_DIR set, saves the screen around the ball as NAME.png.
async function ballShot(session, name) {
  const dir = process.env.QL_SCREENSHOT_DIR;
  if (!dir) return;
  const ball = await ballWindow(session);
  mkdirSync(dir, {recursive: true});
  const margin = 24;
  execFileSync('import', ['-window', 'root', '-crop',
    `${ball.width + 2 * margin}x${ball.height + 2 * margin}+${ball.x - margin}+${ball.y - margin}`, '+repage',
    join(dir, name + '.png')], {env: session.env});
}

// Drags the ball by its middle to x, y as a user would, away from the edge it docked to.
async function dragBallTo(session, app, x, y) {
  const ball = await waitFor('the ball mapped', () => ballWindow(session));
  const from = [ball.x + ball.width / 2, ball.y + ball.height / 2].map(Math.round);
  const moves = ['mousemove', String(from[0]), String(from[1]), 'sleep', '0.3', 'mousedown', '1'];
  for (let i = 1; i <= 6; i++) {
    moves.push('mousemove', String(Math.round(from[0] + ((x - from[0]) * i) / 6)),
      String(Math.round(from[1] + ((y - from[1]) * i) / 6)), 'sleep', '0.1');
  }
  moves.push('mouseup', '1', 'mousemove', '20', '20');
  await session.x('xdotool', moves);
  await waitFor('the ball undocked where it was dropped', async () => {
    const now = await ballWindow(session);
    return now && Math.abs(now.x + now.width / 2 - x) < 30 && Math.abs(now.y + now.height / 2 - y) < 30 &&
        !(await app.eval('float', "document.body.classList.contains('docked')"));
  });
}

test('a skin chosen through skin-changed is on the ball after a restart', async (t) => {
  const session = await Session.start({screen: '1920x1080x24'});
  t.after(() => session.stop());
  await session.x('xsetroot', ['-solid', DESKTOPS.light]);
  let app = await startApp(session, 'first');
  assert.equal((await shown(app)).kind, 'icon', 'a new home starts with the basic icon');

  // The main page's skin picker stores the choice, then announces it to every window.
  await app.eval('main', "(document.querySelector('#skin-grid [data-skin=\"panda\"]').click(), true)");
  // A skin's first mount decodes all its frames: up to a minute with every core busy.
  await waitFor('the panda on the ball', async () => {
    const now = await shown(app);
    return now.kind === 'sprite' && now.skin === 'panda' && now.decoded && now.stored === 'panda';
  }, 60000);
  await app.eval('main', "(setTimeout(() => __QUORLIN__.core.invoke('float_menu_action', {action: 'quit'}), 50), true)");
  const ended = await waitFor('the program to end', () =>
    Promise.race([app.exited, new Promise((r) => setTimeout(() => r(null), 200))]), 20000);
  assert.deepEqual(ended, {code: 0, signal: null}, app.stderr);

  app = await startApp(session, 'second');
  // The main page announces the stored skin at its start too, which the ball may greet with a
  // short celebration before it settles.
  await waitFor('the stored skin mounted and at rest', async () => {
    const now = await shown(app);
    return now.kind === 'sprite' && now.decoded && now.pose === 'panda_idle.webp';
  }, 60000);
  assert.deepEqual(await shown(app), {kind: 'sprite', skin: 'panda', pose: 'panda_idle.webp', decoded: true, stored: 'panda'});
  await waitFor('the ball mapped', () => ballWindow(session));
  await session.screenshot('pet-after-restart');
});

test('every skin on the ball, idle and working, on a light and a dark desktop', async (t) => {
  const session = await Session.start({screen: '1920x1080x24'});
  t.after(() => session.stop());
  await session.x('xsetroot', ['-solid', DESKTOPS.light]);
  const app = await startApp(session, 'app');
  // The ball over the bare desktop, not over the main window.
  await app.eval('main', "__QUORLIN__.window.getCurrentWindow().hide().then(() => true)");
  await dragBallTo(session, app, 900, 500);
  for (const id of SKIN_IDS) {
    await app.eval('float', `window.__petSwitchSkin(${JSON.stringify(id)}).then(() => true)`);
    // A skin's first mount fetches and decodes its sprite sheets: on a machine with every
    // core busy that alone has taken longer than the usual bound.
    await waitFor(`${id} on the ball`, async () => {
      const now = await shown(app);
      return id === 'basic' ? now.kind === 'icon' : now.skin === id && now.decoded;
    }, 60000);
    for (const [desktop, colour] of Object.entries(DESKTOPS)) {
      await session.x('xsetroot', ['-solid', colour]);
      for (const [state, pose] of [['idle', 'idle'], ['working', 'notice']]) {
        await app.eval('float', `(window.__pet.setState(${JSON.stringify(state)}), true)`);
        if (id !== 'basic') {
          await waitFor(`${id} ${state}`, async () => {
            const now = await shown(app);
            return now.pose.endsWith(`_${pose}.webp`) && now.decoded &&
                !(await app.eval('float', "!!document.querySelector('.is-pose-entering')"));
          });
          if (state === 'working') {
            await waitFor('the speech bubble', () => app.eval('float',
                "getComputedStyle(document.querySelector('.sprite-pet-bubble')).opacity === '1'"));
          }
        }
        await ballShot(session, `pet-ball-${id}-${state}-${desktop}`);
      }
    }
  }
});
