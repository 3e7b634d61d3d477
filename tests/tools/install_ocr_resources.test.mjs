// The OCR resources' installer: the models the engine runs are laid out by the runtime for the
// processor at hand, so they must be made again whenever what they were made for changes, and
// kept when nothing did.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const script = new URL('../../tools/install-ocr-resources.sh', import.meta.url).pathname;
const engineModels = ['det.onnx', 'cls.onnx', 'rec.onnx'];

function install(dest) {
  const run = spawnSync('bash', [script], {
    env: {...process.env, QUORLIN_OCR_RESOURCES: dest},
    encoding: 'utf8',
    timeout: 300_000,
  });
  assert.equal(run.status, 0, `installer failed:\n${run.stdout}\n${run.stderr}`);
  return run.stdout;
}

const inodes = (dest) => engineModels.map((name) => fs.statSync(path.join(dest, name)).ino);

test('laid-out models are made once, and again when the processor, a source or a copy changes', () => {
  const dest = fs.mkdtempSync(path.join(os.tmpdir(), 'ql-ocr-resources-'));
  try {
    assert.match(install(dest), /installed into/);
    for (const name of engineModels) {
      assert.ok(fs.statSync(path.join(dest, name)).size > 100_000, name);
      assert.ok(fs.existsSync(path.join(dest, 'simplified', name)), `simplified/${name}`);
    }
    const stamp = fs.readFileSync(path.join(dest, 'optimised-for'), 'utf8');
    assert.match(stamp, /^onnxruntime-node@/);
    assert.match(stamp, /^flags\s*:/m, 'the processor features are part of the stamp');

    const made = inodes(dest);
    assert.match(install(dest), /is up to date/);
    assert.deepEqual(inodes(dest), made, 'nothing is made again when nothing changed');

    // Copied from a machine whose processor has other vector units.
    fs.writeFileSync(path.join(dest, 'optimised-for'),
                     stamp.replace(/^flags\s*:.*$/m, 'flags\t\t: fpu sse sse2 avx512f'));
    assert.match(install(dest), /installed into/);
    assert.equal(fs.readFileSync(path.join(dest, 'optimised-for'), 'utf8'), stamp);
    assert.notDeepEqual(inodes(dest), made);

    fs.rmSync(path.join(dest, 'rec.onnx'));
    assert.match(install(dest), /installed into/);
    assert.ok(fs.existsSync(path.join(dest, 'rec.onnx')));

    // A damaged source is made again from the download before anything is laid out from it.
    fs.writeFileSync(path.join(dest, 'simplified', 'det.onnx'), 'not a model');
    assert.match(install(dest), /installed into/);
    assert.ok(fs.statSync(path.join(dest, 'simplified', 'det.onnx')).size > 100_000);
    assert.match(install(dest), /is up to date/);
  } finally {
    fs.rmSync(dest, {recursive: true, force: true});
  }
});
