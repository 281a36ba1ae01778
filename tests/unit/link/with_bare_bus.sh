#!/bin/sh
# Runs a command on a private session bus where no Secret Service answers,
# with a throw-away state folder.
set -eu
state=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-bare-bus-XXXXXX")
trap 'rm -rf "$state"' EXIT INT TERM
export XDG_STATE_HOME="$state"
status=0
dbus-run-session --config-file="$(dirname "$0")/bare-session-bus.conf" -- "$@" || status=$?
exit $status
