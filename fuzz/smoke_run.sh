#!/usr/bin/env bash
# The regression smoke run of one fuzz target: every input of
# findings/NAME/ once, in the order of their names (a fault may need two
# inputs in turn), then RUNS executions from the seeds of corpus/NAME/ and
# the findings, with a fixed random seed.
# Usage: smoke_run.sh TARGET NAME RUNS [libFuzzer options...]
# The X11 target gets a private Xvfb. New inputs go to a temporary folder,
# never into the source tree.
set -euo pipefail
target=$1 name=$2 runs=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$name" = x11_identity ]; then
  Xvfb -displayfd 3 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "smoke_run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
fi

options=(-timeout=25 -rss_limit_mb=2048 "$@")
corpora=("$here/corpus/$name")
if [ -d "$here/findings/$name" ]; then
  mapfile -t findings < <(find "$here/findings/$name" -type f | sort)
  echo "smoke_run: the findings of $name: ${findings[*]##*/}"
  "$target" "${options[@]}" "${findings[@]}"
  corpora+=("$here/findings/$name")
fi
mkdir "$work/new"
echo "smoke_run: $runs executions of $name"
"$target" "${options[@]}" -seed=1 -runs="$runs" "$work/new" "${corpora[@]}"
