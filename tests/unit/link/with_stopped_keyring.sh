#!/bin/sh
# Runs a command on the ordinary private session bus, where the installed
# Secret Service can be started on demand but is not running, with a fresh
# home (no keyring files) and a throw-away state folder.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-stopped-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home"
status=0
dbus-run-session --dbus-daemon="$(dirname "$0")/quiet_dbus_daemon.sh" -- "$@" || status=$?
exit $status
