// What a test's isolated home holds on disk, for checks that a text was or was not stored.
import {closeSync, lstatSync, openSync, readdirSync, readFileSync, writeSync} from 'node:fs';
import {join} from 'node:path';

// The path of every regular file below dir. WebKit creates and removes journal files as it
// goes: one gone between the listing and its look-up is skipped.
export function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    let info;
    try {
      info = lstatSync(path);
    } catch (e) {
      if (e.code === 'ENOENT') continue;
      throw e;
    }
    if (info.isDirectory()) out.push(...filesUnder(path));
    else if (info.isFile()) out.push(path);
  }
  return out;
}

function bytesIfPresent(path) {
  try {
    return readFileSync(path);
  } catch (e) {
    if (e.code === 'ENOENT') return Buffer.alloc(0);
    throw e;
  }
}

// Whether any file below dir holds text. WebKit may keep text as UTF-8 or UTF-16; both count.
export function storedAnywhere(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return filesUnder(dir).some((path) => {
    const bytes = bytesIfPresent(path);
    return needles.some((n) => bytes.includes(n));
  });
}

// Fills the file system that holds dir, as another program would; returns the filler's path,
// to free the room again.
export function fill(dir) {
  const path = join(dir, 'filler');
  const fd = openSync(path, 'w');
  const block = Buffer.alloc(64 * 1024, 1);
  try {
    for (;;) writeSync(fd, block);
  } catch (e) {
    if (e.code !== 'ENOSPC') throw e;
  } finally {
    closeSync(fd);
  }
  return path;
}
