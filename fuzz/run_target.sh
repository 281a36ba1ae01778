#!/usr/bin/env bash
# One fuzz target's run, as CTest starts it (label "fuzz").
# Usage: run_target.sh TARGET NAME RUNS [options...] [-- smoke-only options...]
#
# The smoke run: every input of findings/NAME/ once, in the order of their
# names (a fault may need two inputs in turn), and every input at NAME's
# limits (limit_seeds.py writes them) once whole, then RUNS executions from
# the seeds of corpus/NAME/ and the findings, with a fixed random seed; new
# inputs go to a temporary folder, never into the source tree, and a crash
# to NAME-crash-* in the working folder.
#
# A long run, when KELVORA_FUZZ_SECONDS is set: the findings and the limits
# once, then that many seconds of fuzzing, the limits among the seeds,
# without the smoke-only options. New inputs and any
# crash go to KELVORA_FUZZ_CORPUS/NAME/ (kept), else to a temporary folder.
#
# The X11 target gets a private Xvfb. Temporary files go to /dev/shm where it
# is writable and TMPDIR is not set.
set -euo pipefail
target=$1 name=$2 runs=$3
shift 3
options=(-timeout=25 -rss_limit_mb=2048 -print_final_stats=1)
smoke_options=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    smoke_options=("$@")
    break
  fi
  options+=("$1")
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
# Scratch files (records, journals, desktop files) in memory where there is
# a tmpfs: the targets test what the code makes of the bytes, and a busy
# disk's fsync would be most of their time.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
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
  [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "run_target: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$work/display")"
fi

corpora=("$here/corpus/$name")
if [ -d "$here/findings/$name" ]; then
  mapfile -t findings < <(find "$here/findings/$name" -type f | sort)
  echo "run_target: the findings of $name: ${findings[*]##*/}"
  "$target" "${options[@]}" "${findings[@]}"
  corpora+=("$here/findings/$name")
fi

python3 "$here/limit_seeds.py" "$name" "$work/limits"
if [ -d "$work/limits" ]; then
  mapfile -t limits < <(find "$work/limits" -type f | sort)
  echo "run_target: the limits of $name: ${limits[*]##*/}"
  "$target" "${options[@]}" "${limits[@]}"
fi

if [ -n "${KELVORA_FUZZ_SECONDS:-}" ]; then
  new="$work/new"
  [ -z "${KELVORA_FUZZ_CORPUS:-}" ] || new="$KELVORA_FUZZ_CORPUS/$name"
  mkdir -p "$new"
  echo "run_target: $name for $KELVORA_FUZZ_SECONDS seconds, new inputs in $new"
  [ ! -d "$work/limits" ] || corpora+=("$work/limits")
  "$target" "${options[@]}" -max_total_time="$KELVORA_FUZZ_SECONDS" -artifact_prefix="$new/" "$new" "${corpora[@]}"
else
  mkdir "$work/new"
  echo "run_target: $runs executions of $name"
  "$target" "${options[@]}" "${smoke_options[@]}" -seed=1 -runs="$runs" -artifact_prefix="$PWD/$name-" "$work/new" "${corpora[@]}"
fi
