// The program's web storage file, read as WebKit's network process left it on disk.
import {execFileSync} from 'node:child_process';
import {join} from 'node:path';
import {filesUnder} from './files.mjs';

export const storageFolder = (session) => join(session.env.XDG_DATA_HOME, 'com.quorlin.desktop', 'webkit');

// The record as the storage file holds it now (read-only, with its write-ahead log), or null.
export function onDisk(session, key) {
  const file = filesUnder(storageFolder(session)).find((path) => path.endsWith('.localstorage'));
  if (!file) return null;
  const hex = execFileSync('sqlite3', ['-readonly', file, `SELECT hex(value) FROM ItemTable WHERE key = '${key}'`],
      {encoding: 'utf8', maxBuffer: 64 << 20}).trim();
  return hex ? JSON.parse(Buffer.from(hex, 'hex').toString('utf16le')) : null;
}
