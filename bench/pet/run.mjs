#!/usr/bin/env node
// The pet's cost in the real program under Xvfb, on the float window's own ball: CPU of the
// idle program (the program and its WebKit helpers together) with the ball hidden, showing
// the basic icon and showing the animated fox, the three taken in turn for several rounds in
// one run; and the time from a skin switch to the first frame painted with it.
//
//   QUORLIN_BIN=build/test/src/quorlin node bench/pet/run.mjs [--seconds 20] [--rounds 3] [--switches 10]
import {readFileSync} from 'node:fs';
import {Session, AppProcess, waitFor} from '../../tests/e2e/lib/session.mjs';
import {TICKS_PER_SECOND, numberOption, median, processTree, cpuTicks} from '../lib/measure.mjs';

const seconds = numberOption('--seconds', 20);
const rounds = numberOption('--rounds', 3);
const switches = numberOption('--switches', 10);
const settleMs = 3000; // past a switch's "happy" (2200 ms) and the pose's fade-in

// The process and every descendant, in clock ticks.
const treeTicks = (root) => cpuTicks(processTree(root));

async function cpuPercent(pid, forSeconds) {
  const startTicks = treeTicks(pid);
  const started = Date.now();
  await new Promise((r) => setTimeout(r, forSeconds * 1000));
  const elapsed = (Date.now() - started) / 1000;
  return (100 * (treeTicks(pid) - startTicks)) / TICKS_PER_SECOND / elapsed;
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const round2 = (n) => Number(n.toFixed(2));

// From the call to the second animation frame after the new pose is in place.
const SWITCH = (id) => `(async () => {
  const started = performance.now();
  const ok = await window.__petSwitchSkin(${JSON.stringify(id)});
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return ok ? performance.now() - started : -1;
})()`;

const session = await Session.start({windowManager: false, screen: '1920x1080x24'});
try {
  const app = AppProcess.start(session, {name: 'bench'});
  await app.ready('float', 40000);
  await waitFor('the float page', () => app.eval('float', 'window.__qlAppReady === true'));
  await app.eval('main', "(__QUORLIN__.window.getCurrentWindow().hide(), true)");
  const toggleBall = () => app.eval('main', "__QUORLIN__.core.invoke('float_menu_action', {action: 'float'}).then(() => true)");
  const skinShown = (id) => app.eval('float', `window.__petSwitchSkin(${JSON.stringify(id)}).then(() => true)`);

  const phases = {
    ballHidden: async () => { await toggleBall(); },
    basicIcon: async () => { await toggleBall(); await skinShown('basic'); },
    animatedFox: async () => { await skinShown('fox'); },
  };
  const cpu = Object.fromEntries(Object.keys(phases).map((name) => [name, []]));
  for (let round = 0; round < rounds; round++) {
    for (const [name, enter] of Object.entries(phases)) {
      await enter();
      await pause(settleMs);
      cpu[name].push(await cpuPercent(app.pid, seconds));
    }
  }

  // The ball shows the fox now.
  const times = [];
  times.push(await app.eval('float', SWITCH('basic')));
  times.push(await app.eval('float', SWITCH('fox')));
  const firstFromIcon = times[1];
  const order = ['cat', 'panda', 'dragon', 'rabbit', 'unicorn', 'fox'];
  const animalTimes = [];
  for (let i = 0; i < switches - 1; i++) animalTimes.push(await app.eval('float', SWITCH(order[i % order.length])));

  const medians = Object.fromEntries(Object.entries(cpu).map(([name, values]) => [name, round2(median(values))]));
  const report = {
    seconds,
    rounds,
    cpuPercentOneCore: Object.fromEntries(Object.entries(cpu).map(([name, values]) => [name, values.map(round2)])),
    medians,
    petOverHiddenBall: {basicIcon: round2(medians.basicIcon - medians.ballHidden),
      animatedFox: round2(medians.animatedFox - medians.ballHidden)},
    switchToFirstPaintMs: {iconToFox: round2(firstFromIcon),
      animalToAnimalMedian: round2(median(animalTimes)),
      animalToAnimalMax: round2(Math.max(...animalTimes))},
    loadAverage: readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' '),
  };
  console.log(JSON.stringify(report, null, 2));
  await app.stop();
} finally {
  await session.stop();
}
