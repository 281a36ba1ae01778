#!/bin/sh
# Fails when PROGRAM needs a shared library that none of the extended
# regular expressions PATTERN... matches in full, and names it.
# Usage: needs_only.sh PROGRAM PATTERN...
set -eu
program=$1
shift
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
[ -n "$needed" ] || { echo "FAIL no shared library listed for $program" >&2; exit 1; }
status=0
for library in $needed; do
  allowed=no
  for pattern in "$@"; do
    if printf '%s\n' "$library" | grep -Eqx "$pattern"; then allowed=yes; fi
  done
  [ "$allowed" = yes ] || { echo "FAIL $program needs $library" >&2; status=1; }
done
[ "$status" -ne 0 ] || echo "$program needs only: $(echo $needed)"
exit $status
