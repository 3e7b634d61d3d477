#!/usr/bin/env bash
# Builds one benchmark of the release preset with what it runs (the program, the bare window),
# prints the date, commit, machine and load, then runs it with the remaining arguments.
#   bench/run-release.sh FOLDER/TARGET [ARGS...]     e.g. startup/ql_startup_bench --runs 21
set -euo pipefail
benchmark=$1
shift
cd "$(dirname "$0")/.."

[[ -f build/release/build.ninja ]] || cmake --preset default
cmake --build build/release --target "$(basename "$benchmark")"

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src ui 2>/dev/null || echo ' (with uncommitted changes)')"
echo "machine: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before"
"build/release/bench/$benchmark" "$@"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) after"
