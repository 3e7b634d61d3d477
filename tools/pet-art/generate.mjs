#!/usr/bin/env node
// Renders the pet art from its SVG sources in art/pet/: for every animal six animated poses
// (animated WebP with alpha, one 288 x 288 canvas, the feet always at the same place), a
// 128 x 128 avatar per skin, and the speech bubble. The motion is computed here from the
// frame number alone and the tools are called with fixed options, so a run with the same
// sources and tools writes the same files.
//
//   node tools/pet-art/generate.mjs [--out <folder>]   (default: ui/pet)
//
// Needs rsvg-convert (librsvg2-bin) and img2webp (webp).
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const sources = path.join(root, 'art/pet');

export const ANIMALS = ['kitten', 'dragon', 'bunny', 'panda', 'fox', 'unicorn'];
// The skin ids the avatars are named by, and the animal each shows.
export const AVATARS = { cat: 'kitten', dragon: 'dragon', rabbit: 'bunny', panda: 'panda', fox: 'fox', unicorn: 'unicorn' };
export const POSES = ['idle', 'wave', 'celebrate', 'notice', 'sleep', 'love'];
export const CANVAS = 288;
export const AVATAR_SIZE = 128;
// Frames and their length per pose. The resting poses, on screen nearly all the time, breathe
// slowly with few frames: every frame is a repaint of the whole ball (some 3 ms of CPU), and an
// idle program must stay cheap. The short poses of a reaction play at 10 frames a second.
export const POSE_FRAMES = { idle: 6, sleep: 6, wave: 12, celebrate: 12, notice: 12, love: 12 };
const POSE_FRAME_MS = { idle: 500, sleep: 500, wave: 100, celebrate: 100, notice: 100, love: 100 };
// The feet rest here in every pose; turns and squashes of the whole figure keep it in place.
const ANCHOR = [144, 258];
const TAU = Math.PI * 2;

const wave = (t, phase = 0) => Math.sin(TAU * (t + phase));
const bump = (t) => 0.5 - 0.5 * Math.cos(TAU * t); // 0 at the loop's ends, 1 in the middle

function idleMotion(t) {
  return {
    body: { squash: 1 + 0.018 * bump(t) },
    head: { dy: 2.5 * bump(t), turn: 1.5 * wave(t) },
    'arm-l': { turn: 3 * wave(t) },
    'arm-r': { turn: -3 * wave(t) },
    tail: { turn: 9 * wave(t) },
  };
}

// Each pose: what every part does at time t (0..1 over the loop), which eyes and mouth show,
// and the props drawn around the figure.
const POSE_MOTION = {
  idle: (t) => ({ ...idleMotion(t), eyes: 'open', mouth: 'closed' }),
  // The idle framing with the eyes closed: it doubles as the frame of a blink.
  sleep: (t) => ({ ...idleMotion(t), eyes: 'closed', mouth: 'closed' }),
  wave: (t) => ({
    figure: { turn: -2 * wave(t, 0.25) },
    head: { turn: 6 + 2 * wave(t), dy: 1 },
    'arm-l': { turn: 4 },
    'arm-r': { turn: -140 + 28 * wave(t) },
    tail: { turn: 12 * wave(t) },
    eyes: 'open',
    mouth: 'open',
    props: [{ shape: 'wave-lines', x: 252, y: 96, scale: 1, opacity: 0.5 + 0.5 * bump(2 * t) }],
  }),
  celebrate: (t) => {
    const hop = Math.abs(Math.sin(TAU * t));
    const props = [0, 1, 2, 3].map((i) => ({
      shape: i % 2 ? 'confetti' : 'sparkle',
      x: [46, 242, 32, 256][i],
      y: [78, 70, 168, 160][i] - 10 * ((t * 2 + i / 4) % 1),
      scale: 0.6 + 0.5 * bump((t * 2 + i / 4) % 1),
      turn: 90 * t + i * 45,
      opacity: 1,
    }));
    return {
      figure: { dy: -16 * hop, squash: 1 + 0.05 * (1 - hop) * (hop < 0.2 ? 1 : 0) },
      shadow: { scale: 1 - 0.35 * hop },
      head: { turn: 4 * wave(t, 0.25) },
      'arm-l': { turn: 145 + 15 * wave(2 * t) },
      'arm-r': { turn: -145 - 15 * wave(2 * t) },
      tail: { turn: 16 * wave(2 * t) },
      eyes: 'happy',
      mouth: 'open',
      props,
    };
  },
  notice: (t) => ({
    body: { squash: 1 + 0.01 * bump(t) },
    head: { turn: -7 * wave(t), dy: 3 },
    'arm-l': { turn: 3 },
    'arm-r': { turn: -58 },
    tail: { turn: 5 * wave(t) },
    eyes: 'wide',
    mouth: 'closed',
    props: [{ shape: 'exclaim', x: 50, y: 70 - 4 * bump(t), scale: 0.9 + 0.15 * bump(t), opacity: 1 }],
  }),
  love: (t) => ({
    figure: { turn: 4 * wave(t) },
    head: { turn: -5 * wave(t), dy: 2 },
    'arm-l': { turn: -28 },
    'arm-r': { turn: 28 },
    tail: { turn: 10 * wave(t) },
    eyes: 'happy',
    mouth: 'closed',
    blush: 1,
    props: [0, 1, 2].map((i) => {
      const k = (t + i / 3) % 1;
      return {
        shape: 'heart',
        x: [44, 244, 216][i] + 8 * Math.sin(TAU * k + i),
        y: [128, 128, 74][i] - 70 * k,
        scale: 0.6 + 0.5 * k,
        opacity: k < 0.8 ? 1 : (1 - k) / 0.2,
      };
    }),
  }),
};

const EYES = { open: 'eyes-open', wide: 'eyes-open', closed: 'eyes-closed', happy: 'eyes-happy' };
const SWITCHED = ['eyes-open', 'eyes-closed', 'eyes-happy', 'mouth', 'mouth-open'];

const fmt = (n) => Number(n.toFixed(3)).toString();

function openingTag(svg, id) {
  const match = new RegExp(`<g id="${id}"([^>]*)>`).exec(svg);
  return match && { tag: match[0], attributes: match[1] };
}

function pivotOf(attributes, fallback) {
  const match = /data-pivot="([-\d.]+) ([-\d.]+)"/.exec(attributes);
  return match ? [Number(match[1]), Number(match[2])] : fallback;
}

// A part's move as an SVG transform: a shift, a turn around its pivot, a vertical squash
// (and a size change for the eyes) around it too.
function transformOf(move, pivot) {
  const [px, py] = pivot;
  const parts = [];
  if (move.dx || move.dy) parts.push(`translate(${fmt(move.dx ?? 0)} ${fmt(move.dy ?? 0)})`);
  if (move.turn) parts.push(`rotate(${fmt(move.turn)} ${px} ${py})`);
  const sx = move.scale ?? 1;
  const sy = (move.scale ?? 1) * (move.squash ?? 1);
  if (sx !== 1 || sy !== 1)
    parts.push(`translate(${px} ${py}) scale(${fmt(sx)} ${fmt(sy)}) translate(${-px} ${-py})`);
  return parts.join(' ');
}

function setPart(svg, id, { transform, hidden, opacity }) {
  const found = openingTag(svg, id);
  if (!found) return svg;
  let attributes = found.attributes.replace(/ (display|transform)="[^"]*"/g, '');
  if (opacity !== undefined) attributes = attributes.replace(/ opacity="[^"]*"/, '');
  if (transform) attributes += ` transform="${transform}"`;
  if (hidden) attributes += ' display="none"';
  if (opacity !== undefined) attributes += ` opacity="${fmt(opacity)}"`;
  return svg.replace(found.tag, `<g id="${id}"${attributes}>`);
}

function symbolsOf(propsSvg) {
  const symbols = {};
  for (const m of propsSvg.matchAll(/<symbol id="([\w-]+)"[^>]*>([\s\S]*?)<\/symbol>/g)) symbols[m[1]] = m[2];
  return symbols;
}

export function frameSvg(source, symbols, pose, frame) {
  const t = frame / POSE_FRAMES[pose];
  const motion = POSE_MOTION[pose](t);
  let svg = source;
  for (const id of ['figure', 'tail', 'body', 'arm-l', 'arm-r', 'head']) {
    const found = openingTag(svg, id);
    if (!found) continue;
    const move = motion[id];
    if (move) svg = setPart(svg, id, { transform: transformOf(move, pivotOf(found.attributes, ANCHOR)) });
  }
  if (motion.shadow) svg = setPart(svg, 'shadow', { transform: transformOf(motion.shadow, [144, 264]) });
  const shown = new Set([EYES[motion.eyes], motion.mouth === 'open' ? 'mouth-open' : 'mouth']);
  for (const id of SWITCHED) svg = setPart(svg, id, { hidden: !shown.has(id) });
  if (motion.eyes === 'wide') {
    const found = openingTag(svg, 'eyes-open');
    svg = setPart(svg, 'eyes-open', { transform: transformOf({ scale: 1.12 }, pivotOf(found.attributes, [144, 128])) });
  }
  if (motion.blush) svg = setPart(svg, 'blush', { opacity: 0.85 });
  const props = (motion.props ?? [])
    .map((p) => `<g transform="translate(${fmt(p.x)} ${fmt(p.y)}) rotate(${fmt(p.turn ?? 0)}) scale(${fmt(p.scale)})" opacity="${fmt(p.opacity)}">${symbols[p.shape]}</g>`)
    .join('');
  return svg.replace(/<\/svg>\s*$/, `${props}</svg>\n`);
}

async function render(svg, file, size, work) {
  const input = path.join(work, `${path.basename(file)}.svg`);
  await writeFile(input, svg);
  await run('rsvg-convert', ['-w', String(size), '-h', String(size), '-o', file, input], { cwd: work });
}

async function pool(jobs, width) {
  const queue = [...jobs];
  await Promise.all(Array.from({ length: width }, async () => {
    while (queue.length) await queue.shift()();
  }));
}

async function renderPose(animal, source, symbols, pose, work, out) {
  const frames = [];
  for (let frame = 0; frame < POSE_FRAMES[pose]; frame++) {
    const file = path.join(work, `${animal}_${pose}_${String(frame).padStart(2, '0')}.png`);
    await render(frameSvg(source, symbols, pose, frame), file, CANVAS, work);
    frames.push(file);
  }
  const target = path.join(out, 'animations', `${animal}_${pose}.webp`);
  await run('img2webp', ['-loop', '0', '-lossless', '-m', '4', '-d', String(POSE_FRAME_MS[pose]), ...frames, '-o', target]);
}

// The head of the idle pose's first frame, framed for a round or square button; the tail
// would only poke into a corner.
function avatarSvg(source, symbols) {
  return setPart(frameSvg(source, symbols, 'idle', 0), 'tail', { hidden: true })
    .replace('viewBox="0 0 288 288"', 'viewBox="40 12 208 208"');
}

export async function generate(out = path.join(root, 'ui/pet'), width = 3) {
  const work = await mkdtemp(path.join(os.tmpdir(), 'pet-art-'));
  try {
    for (const folder of ['animations', 'avatars', 'ui']) await mkdir(path.join(out, folder), { recursive: true });
    const symbols = symbolsOf(await readFile(path.join(sources, 'props.svg'), 'utf8'));
    const animals = Object.fromEntries(await Promise.all(
      ANIMALS.map(async (a) => [a, await readFile(path.join(sources, `${a}.svg`), 'utf8')])));
    const jobs = [];
    for (const animal of ANIMALS)
      for (const pose of POSES) jobs.push(() => renderPose(animal, animals[animal], symbols, pose, work, out));
    for (const [id, animal] of Object.entries(AVATARS))
      jobs.push(() => render(avatarSvg(animals[animal], symbols), path.join(out, 'avatars', `${id}.png`), AVATAR_SIZE, work));
    // The basic skin's avatar is the application's own icon.
    jobs.push(async () => render(await readFile(path.join(root, 'icons/quorlin.svg'), 'utf8'),
      path.join(out, 'avatars', 'basic.png'), AVATAR_SIZE, work));
    jobs.push(async () => run('rsvg-convert', ['-o', path.join(out, 'ui', 'speech_bubble.png'),
      path.join(sources, 'speech_bubble.svg')]));
    await pool(jobs, width);
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const at = process.argv.indexOf('--out');
  await generate(at > 0 ? path.resolve(process.argv[at + 1]) : undefined);
}
