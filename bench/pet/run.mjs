#!/usr/bin/env node
// The pet's cost in the real program under Xvfb: CPU of the idle program (the program and
// its WebKit helpers together) while a 96 x 96 ball shows the basic icon and then an animated
// skin, in one run; and the time from a skin switch to the first frame painted with it.
//
//   QUORLIN_BIN=build/test/src/quorlin node bench/pet/run.mjs [--seconds 20] [--switches 10]
import {readFileSync, readdirSync} from 'node:fs';
import {Session, AppProcess} from '../../tests/e2e/lib/session.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const seconds = option('--seconds', 20);
const switches = option('--switches', 10);
const ticksPerSecond = 100; // USER_HZ on Linux

// utime + stime of the process and every descendant, in clock ticks.
function treeTicks(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), {ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])});
    } catch (e) { /* gone meanwhile */ }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = (parents.get(p) || {ppid: 0}).ppid) if (p === root) return true;
    return false;
  };
  let total = 0;
  for (const [pid, info] of parents) if (inTree(pid)) total += info.ticks;
  return total;
}

async function cpuPercent(pid, forSeconds) {
  const startTicks = treeTicks(pid);
  const started = Date.now();
  await new Promise((r) => setTimeout(r, forSeconds * 1000));
  const elapsed = (Date.now() - started) / 1000;
  return (100 * (treeTicks(pid) - startTicks)) / ticksPerSecond / elapsed;
}

const PET_PAGE = `new Promise((resolve, reject) => {
  document.body.replaceChildren();
  const css = document.createElement('link');
  css.rel = 'stylesheet';
  css.href = 'pet/pet.css';
  document.head.append(css);
  const ball = document.createElement('div');
  ball.id = 'ball';
  ball.style.cssText = '';
  document.body.append(ball);
  const files = ['pet/skins.js', 'pet/sprite_pet.js', 'pet/pet_icon.js', 'pet/float_pet.js'];
  const next = () => {
    if (!files.length) {
      window.__bench = QuorlinPet.startFloatPet({host: ball});
      return window.__bench.mounted.then(resolve, reject);
    }
    const script = document.createElement('script');
    script.src = files.shift();
    script.onload = next;
    script.onerror = () => reject('cannot load ' + script.src);
    document.head.append(script);
  };
  next();
})`;

// From the call to the second animation frame after the new pose is in place.
const SWITCH = (id) => `(async () => {
  const started = performance.now();
  const ok = await window.__petSwitchSkin(${JSON.stringify(id)});
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return ok ? performance.now() - started : -1;
})()`;

const session = await Session.start({windowManager: false});
try {
  const app = AppProcess.start(session, {name: 'bench'});
  await app.ready();
  await app.eval('main', "__QL_TEST__.createWindow({label: 'petbench', page: 'menu.html', title: 'pet bench', width: 96, height: 96})");
  await app.ready('petbench');
  await app.eval('main', "(__QUORLIN__.window.getCurrentWindow().hide(), true)");
  await new Promise((r) => setTimeout(r, 3000));
  const none = await cpuPercent(app.pid, seconds);
  await app.eval('petbench', PET_PAGE);
  // The ball is 96 x 96 at the window's top-left; the window is that size.
  await app.eval('petbench', "(document.getElementById('ball').setAttribute('class', 'ball'), true)");
  await new Promise((r) => setTimeout(r, 3000));
  const icon = await cpuPercent(app.pid, seconds);
  const firstSwitch = await app.eval('petbench', SWITCH('fox'));
  await new Promise((r) => setTimeout(r, 3000));
  const animated = await cpuPercent(app.pid, seconds);
  const times = [firstSwitch];
  const order = ['cat', 'panda', 'dragon', 'rabbit', 'unicorn', 'fox'];
  for (let i = 0; i < switches - 1; i++) times.push(await app.eval('petbench', SWITCH(order[i % order.length])));
  const sorted = times.slice(1).sort((a, b) => a - b);
  const report = {
    seconds,
    cpuPercentOneCore: {noPet: Number(none.toFixed(2)), basicIcon: Number(icon.toFixed(2)), animatedFox: Number(animated.toFixed(2))},
    switchToFirstPaintMs: {firstFromIcon: Number(firstSwitch.toFixed(1)),
      animalToAnimalMedian: Number(sorted[Math.floor(sorted.length / 2)].toFixed(1)),
      animalToAnimalMax: Number(sorted[sorted.length - 1].toFixed(1))},
  };
  console.log(JSON.stringify(report, null, 2));
  await app.stop();
} finally {
  await session.stop();
}
