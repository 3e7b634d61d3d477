// The pet art: the generator runs from its sources, and what it writes (and what is
// committed) has every file with its size, alpha channel and frame count. Pixels are the
// reviewer's business, not this test's.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {mkdtemp, readFile, rm} from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {ANIMALS, AVATARS, POSES, CANVAS, AVATAR_SIZE, POSE_FRAMES, generate} from '../../tools/pet-art/generate.mjs';

const committed = fileURLToPath(new URL('../../ui/pet/', import.meta.url));

function pngInfo(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  assert.equal(bytes.subarray(12, 16).toString('latin1'), 'IHDR');
  return {width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), rgba: bytes[25] === 6 && bytes[24] === 8};
}

// Walks the RIFF chunks: the canvas and flags from VP8X, one ANMF chunk per frame.
function webpInfo(bytes) {
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'RIFF');
  assert.equal(bytes.subarray(8, 12).toString('latin1'), 'WEBP');
  const info = {frames: 0};
  for (let at = 12; at + 8 <= bytes.length;) {
    const kind = bytes.subarray(at, at + 4).toString('latin1');
    const size = bytes.readUInt32LE(at + 4);
    if (kind === 'VP8X') {
      const flags = bytes[at + 8];
      info.alpha = Boolean(flags & 0x10);
      info.animated = Boolean(flags & 0x02);
      info.width = 1 + bytes.readUIntLE(at + 12, 3);
      info.height = 1 + bytes.readUIntLE(at + 15, 3);
    }
    if (kind === 'ANIM') info.loops = bytes.readUInt16LE(at + 12);
    if (kind === 'ANMF') info.frames++;
    at += 8 + size + (size & 1);
  }
  return info;
}

async function checkArt(folder) {
  for (const id of ['basic', ...Object.keys(AVATARS)]) {
    const info = pngInfo(await readFile(path.join(folder, 'avatars', `${id}.png`)));
    assert.deepEqual(info, {width: AVATAR_SIZE, height: AVATAR_SIZE, rgba: true}, `avatar ${id}`);
  }
  for (const animal of ANIMALS) {
    for (const pose of POSES) {
      const info = webpInfo(await readFile(path.join(folder, 'animations', `${animal}_${pose}.webp`)));
      assert.deepEqual(info, {frames: POSE_FRAMES[pose], alpha: true, animated: true, width: CANVAS, height: CANVAS, loops: 0},
          `${animal}_${pose}`);
    }
  }
  assert.equal(pngInfo(await readFile(path.join(folder, 'ui', 'speech_bubble.png'))).rgba, true);
}

test('the committed art has every file with its size, alpha and frames', async () => {
  assert.equal(ANIMALS.length * POSES.length, 36);
  await checkArt(committed);
});

test('the generator writes the whole set from the sources', {timeout: 15 * 60 * 1000}, async () => {
  const out = await mkdtemp(path.join(os.tmpdir(), 'pet-art-test-'));
  try {
    await generate(out, 2);
    await checkArt(out);
  } finally {
    await rm(out, {recursive: true, force: true});
  }
});
