// The processes of a running program, read from /proc: its tree, and WebKit's web processes
// in it.
import {readFileSync, readdirSync, readlinkSync} from 'node:fs';

// The fields after a /proc stat line's command name, which may itself hold spaces.
export const statFields = (line) => line.slice(line.lastIndexOf(')') + 2).split(' ');

// root and every process below it, read now; a process gone meanwhile is left out.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(statFields(readFileSync(`/proc/${entry}/stat`, 'utf8'))[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) { /* gone meanwhile */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(root);
  return out;
}

const commandName = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch (e) {
    return '';  // gone meanwhile
  }
};

// The web processes below root (the kernel keeps 15 characters of a command name), sandboxed
// or not.
export const webProcesses = (root) => processTree(root).filter((pid) => commandName(pid) === 'WebKitWebProces');

// The processes that hold one of the files open now (as fuser would tell), read from /proc.
export function holdersOf(paths) {
  const wanted = new Set(paths);
  const holders = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let fds = [];
    try {
      fds = readdirSync(`/proc/${entry}/fd`);
    } catch (e) {
      continue;  // gone meanwhile
    }
    const holds = fds.some((fd) => {
      try {
        return wanted.has(readlinkSync(`/proc/${entry}/fd/${fd}`));
      } catch (e) {
        return false;
      }
    });
    if (holds) holders.push(Number(entry));
  }
  return holders;
}

// The processes that have a file under dir open or mapped now: while one does, the file
// system holding dir cannot be remounted read-only. WebKit's network process lets go of the
// storage files a moment after the program it served has ended.
export function holdersUnder(dir) {
  const inside = (path) => path === dir || path.startsWith(dir + '/');
  const holders = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let holds = false;
    try {
      holds = readdirSync(`/proc/${entry}/fd`).some((fd) => {
        try {
          return inside(readlinkSync(`/proc/${entry}/fd/${fd}`));
        } catch (e) {
          return false;
        }
      }) || readFileSync(`/proc/${entry}/maps`, 'utf8').split('\n')
          .some((line) => inside(line.slice(line.indexOf('/')).replace(/ \(deleted\)$/, '')));
    } catch (e) {
      continue;  // gone meanwhile
    }
    if (holds) holders.push(Number(entry));
  }
  return holders;
}
