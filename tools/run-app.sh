#!/usr/bin/env bash
# Sets up the machine, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"
exec build/release/src/quorlin "$@"
