#!/bin/sh
# Starts the built stand-in on a free port, runs the README's walk-through
# against it, and checks that it ends cleanly on SIGTERM and on SIGINT.
set -eu
BIN=$1
WALKTHROUGH=$2
DIR=$(mktemp -d)
PID=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT

start() {  # start RUN: runs the binary with its own output file, sets PID and BASE
  "$BIN" --port 0 --db "$DIR/walk.db" > "$DIR/out.$1" 2> "$DIR/err.$1" &
  PID=$!
  for _ in $(seq 100); do
    # The output file may not exist yet; under set -e a failed read would end the script.
    BASE=$(sed -n 's/.* listening on \(http:[^ ]*\).*/\1/p' "$DIR/out.$1" 2>/dev/null || true)
    [ -n "$BASE" ] && return 0
    sleep 0.05
  done
  echo "the stand-in did not start: $(cat "$DIR/err.$1")" >&2
  exit 1
}

stop() {  # stop SIGNAL: the binary must exit with 0
  kill "-$1" "$PID"
  status=0
  wait "$PID" || status=$?
  PID=
  if [ "$status" -ne 0 ]; then echo "exit status $status after SIG$1" >&2; exit 1; fi
}

start 1
BASE=$BASE sh "$WALKTHROUGH"
stop TERM

# The same database file again, ended with SIGINT this time.
start 2
curl -sf "$BASE/dev/v1/health" > /dev/null
stop INT
echo "clean shutdown on SIGTERM and SIGINT"
