#!/bin/sh
# Starts the built stand-in on a free port, runs the README's walk-through
# against it, and checks that it ends cleanly on SIGTERM and on SIGINT.
set -eu
BIN=$1
WALKTHROUGH=$2
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT

start() {  # start SIGNAL_NAME: runs the binary, sets PID and BASE
  "$BIN" --port 0 --db "$DIR/walk.db" > "$DIR/out" 2> "$DIR/err" &
  PID=$!
  for _ in $(seq 100); do
    BASE=$(sed -n 's/.* listening on \(http:[^ ]*\).*/\1/p' "$DIR/out")
    [ -n "$BASE" ] && return 0
    sleep 0.05
  done
  echo "the stand-in did not start: $(cat "$DIR/err")" >&2
  kill "$PID"
  exit 1
}

stop() {  # stop SIGNAL: the binary must exit with 0
  kill "-$1" "$PID"
  status=0
  wait "$PID" || status=$?
  if [ "$status" -ne 0 ]; then echo "exit status $status after SIG$1" >&2; exit 1; fi
}

start
status=0
BASE=$BASE sh "$WALKTHROUGH" || status=$?
stop TERM
[ "$status" -eq 0 ] || exit "$status"

# The same database file again, ended with SIGINT this time.
start
curl -sf "$BASE/dev/v1/health" > /dev/null
stop INT
echo "clean shutdown on SIGTERM and SIGINT"
