#!/usr/bin/env bash
# Builds the release preset if needed, then measures key-to-paint latency of the main and quick
# pages against bare web-view windows. Options go to the harness, e.g. --rounds 21; --help
# lists them. Needs xvfb, dbus and imagemagick (tools/setup.sh installs them).
exec "$(dirname "$0")/../run-release.sh" typing/ql_typing_bench "$@"
