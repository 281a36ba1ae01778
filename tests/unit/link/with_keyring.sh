#!/bin/sh
# Runs a command with a private session bus and a fresh, unlocked
# gnome-keyring (Secret Service) in a throw-away home folder.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session --dbus-daemon="$(dirname "$0")/quiet_dbus_daemon.sh" -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1
  # The daemon answers a moment after it forks: wait for its default collection.
  for _ in $(seq 1 100); do
    alias=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null || true)
    case "$alias" in *"/collection/"*) break ;; esac
    sleep 0.05
  done
  exec "$@"' sh "$@" || status=$?
exit $status
