#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: unit tests (also under the sanitizers),
# page-module tests, browser tests and end-to-end tests of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# Each stage says when it starts, in seconds since the run began, to see where a slow
# machine's time goes.
stage() { echo "== $1 (at ${SECONDS} s)"; }

stage "setup"
tools/setup.sh

stage "build (test hooks on)"
cmake --preset test
cmake --build build/test -j "$jobs"

stage "unit tests"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# A Release build as someone configures it by hand, in a folder outside the checkout: it
# shows that the program builds and links without the test hooks; the -O3 of a Release build
# brings warnings the presets' builds never see; and the OCR tests (run from another folder)
# must find the models without the checkout around the build folder. It builds the programs,
# the OCR tests and the unit tests of app/, whose sources -O3 once stopped; the other tests and
# the benchmarks build with warnings as errors in build/test already. Then the sanitizer build.
outside=$(mktemp -d)
builds_log=$(mktemp)
other_builds() {
  set -euo pipefail
  # Only what the tests beside them leave of the processor.
  renice -n 19 -p "$BASHPID" >/dev/null
  stage "Release build outside the checkout (no test hooks, warnings as errors), its OCR tests"
  cmake -S . -B "$outside" -DCMAKE_BUILD_TYPE=Release -DQUORLIN_WERROR=ON
  local ocr_tests
  ocr_tests=$(cmake --build "$outside" --target help | grep -o 'unit_ocr_[a-z_]*' | sort -u)
  # shellcheck disable=SC2086  # one target a word
  cmake --build "$outside" -j "$jobs" --target quorlin quorlin-ocr unit_app $ocr_tests
  (cd / && ctest --test-dir "$outside" --output-on-failure -j "$jobs" -L ocr)
  stage "build under AddressSanitizer and UBSan"
  cmake --preset asan
  cmake --build build/asan -j "$jobs"
}
# The page and end-to-end tests spend most of their time waiting on the display, the pages and
# the loopback services, and the two builds need only the processor: the builds run beside
# the tests, in a process group of their own, their output kept until the tests are done.
set -m
other_builds >"$builds_log" 2>&1 &
builds=$!
set +m
trap 'kill -- -"$builds" 2>/dev/null || true; rm -rf "$outside" "$builds_log"' EXIT

stage "setup tools"
node --test tests/tools/

if compgen -G "tests/pages/*.test.mjs" >/dev/null; then
  stage "page modules"
  node --test tests/pages/
fi

if compgen -G "tests/browser/*.test.mjs" >/dev/null; then
  stage "pages in Chromium"
  node --test --test-concurrency=2 tests/browser/
fi

stage "end to end (real program under Xvfb)"
QUORLIN_BIN="$PWD/build/test/src/quorlin" node --test --test-concurrency=3 tests/e2e/

stage "the Release and sanitizer builds, run beside the tests above"
builds_status=0
wait "$builds" || builds_status=$?
cat "$builds_log"
if ((builds_status != 0)); then
  echo "the Release or the sanitizer build failed (exit $builds_status)"
  exit 1
fi

stage "unit tests under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE no-sanitizer

stage "hostile input end to end under AddressSanitizer and UBSan"
# Any undefined behaviour ends the program, and so fails the test; leaks of the libraries the
# program hosts are not ours to judge. Two at most at once: each sanitized program is large.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QUORLIN_BIN="$PWD/build/asan/src/quorlin" node --test --test-concurrency=2 tests/e2e/hostile.test.mjs
echo "all tests passed (${SECONDS} s)"
