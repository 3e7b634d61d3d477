// Homes whose storage refuses, for the end-to-end tests of saves on a full or read-only disk:
// small tmpfs mounts the test makes (it runs as root) and always unmounts, and a filler that
// takes the last free block of one. No Secret Service runs on these sessions' buses, so the
// key file is the only key, whether or not the machine has gnome-keyring.
import {execFileSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {Session, AppProcess, waitFor} from './session.mjs';
import {startMockEngine} from './mock_engine.mjs';
import {holdersUnder} from './processes.mjs';

const canMount = (() => {
  try {
    return process.getuid() === 0;
  } catch (e) {
    return false;
  }
})();
export const skip = !canMount && 'mounting a tmpfs needs root';

// A session whose folders may be tmpfs mounts; everything the test started ends, and every
// mount goes, whatever way the test ends. `engine` is the loopback stand-in every start uses.
export async function startSession(t) {
  const session = await Session.start({busServices: {}});
  const mounts = [];
  t.after(async () => {
    for (const app of session.apps || []) await app.stop();
    for (const dir of mounts.reverse()) {
      try {
        execFileSync('umount', [dir]);
      } catch (e) {
        execFileSync('umount', ['-l', dir]);
      }
    }
    await session.stop();
  });
  const engine = await startMockEngine((close) => t.after(close));
  return {
    session,
    engine,
    mount(dir, size) {
      mkdirSync(dir, {recursive: true});
      execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', dir]);
      mounts.push(dir);
    },
    // Waits until no process holds a file under dir (the program's helpers end a moment after
    // it), since a file system in use cannot be made read-only.
    async remount(dir, how) {
      await waitFor(`every process to let go of ${dir}`, () => holdersUnder(dir).length === 0, 20000, 50);
      execFileSync('mount', ['-o', `remount,${how}`, dir]);
    },
    async start(name) {
      const app = AppProcess.start(session, {name, env: engine.env});
      await app.ready();
      await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));
      return app;
    },
  };
}

// The filler of a file system that holds dir (lib/files.mjs).
export {fill} from './files.mjs';
