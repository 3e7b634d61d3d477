// What the node benchmarks share: their numeric options, the median, and the CPU time and
// memory of a program with every process it started, read from /proc.
import {readFileSync, readdirSync} from 'node:fs';
import {processTree, statFields} from '../../tests/e2e/lib/processes.mjs';

export {processTree};

export const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

// `--name N` on the command line, else fallback.
export function numberOption(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// utime + stime
const ticksOf = (fields) => Number(fields[11]) + Number(fields[12]);

// The CPU time the processes have used, in clock ticks.
export function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      total += ticksOf(statFields(readFileSync(`/proc/${pid}/stat`, 'utf8')));
    } catch (e) { /* gone meanwhile */ }
  }
  return total;
}

// The CPU seconds of one thread of pid, found by its name.
export function threadCpuSeconds(pid, threadName) {
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    const comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
    if (comm !== threadName) continue;
    return ticksOf(statFields(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'))) / TICKS_PER_SECOND;
  }
  throw new Error('no thread named ' + threadName);
}

// The proportional set size of the processes, in KiB.
export function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (m) total += Number(m[1]);
    } catch (e) { /* gone meanwhile */ }
  }
  return total;
}

// The resident set size of each process, in KiB, with its name: [{pid, name, rssKiB}].
export function residentByProcess(pids) {
  const out = [];
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const rss = status.match(/^VmRSS:\s+(\d+)/m);
      if (!rss) continue;  // a kernel thread or a zombie
      out.push({pid, name: status.match(/^Name:\s+(.*)$/m)[1], rssKiB: Number(rss[1])});
    } catch (e) { /* gone meanwhile */ }
  }
  return out;
}
