#!/usr/bin/env bash
# Builds the release preset if needed, then measures start-up time and idle memory of the
# program against a bare web-view window. Options go to the harness, e.g. --runs 20;
# --help lists them. Needs xvfb and dbus (tools/setup.sh installs both).
set -euo pipefail
cd "$(dirname "$0")/../.."

[[ -f build/release/build.ninja ]] || cmake --preset default
# Only what the benchmark runs: the program, the bare window and the harness.
cmake --build build/release --target ql_startup_bench

echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src ui 2>/dev/null || echo ' (with uncommitted changes)')"
echo "machine: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before"
build/release/bench/startup/ql_startup_bench "$@"
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) after"
