#!/usr/bin/env bash
# scripts/check-run-bits on small trees of its own: a script without the run
# bit is named and fails the check, in a git tree (by the index, whatever the
# file's own mode) and in a plain folder; other files pass.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run_bits_test: $*" >&2; exit 1; }

expect() {  # expected status, folder, expected named file or ""
  local status=0 out
  out=$("$check" "$2" 2>&1) || status=$?
  [ "$status" -eq "$1" ] || fail "status $status for $2, expected $1: $out"
  [ -z "$3" ] || grep -qx "  $3" <<<"$out" || fail "$3 not named: $out"
}

plain=$work/plain
mkdir -p "$plain/tools"
printf '#!/bin/sh\necho hi\n' >"$plain/tools/greet"
printf 'not a script\n' >"$plain/notes.txt"
printf '\0\1binary' >"$plain/data.bin"
: >"$plain/empty"
expect 1 "$plain" tools/greet
chmod +x "$plain/tools/greet"
expect 0 "$plain" ""

repo=$work/repo
cp -r "$plain" "$repo"
chmod -x "$repo/tools/greet"
git -C "$repo" init -q
git -C "$repo" add -A
chmod +x "$repo/tools/greet"  # the index still says 644: a clone would get no run bit
expect 1 "$repo" tools/greet
git -C "$repo" update-index --chmod=+x tools/greet
expect 0 "$repo" ""
echo "run_bits_test: ok"
