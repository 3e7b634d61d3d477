#!/usr/bin/env bash
# Builds the release preset if needed, then measures start-up time and idle memory of the
# program against a bare web-view window. Options go to the harness, e.g. --runs 20;
# --help lists them. Needs xvfb and dbus (tools/setup.sh installs both).
exec "$(dirname "$0")/../run-release.sh" startup/ql_startup_bench "$@"
