#!/bin/sh
# Runs the journal's full-disk case in a mount namespace of its own, on a
# 64 KiB tmpfs that it fills. Needs root (or a user namespace that allows
# mounting); skipped where neither is at hand.
tests="$1"
if ! unshare -m true 2>/dev/null; then
  echo "skipped: no mount namespace of its own here (needs root)"
  exit 77
fi
exec unshare -m sh -c '
  disk=$(mktemp -d) || exit 1
  mount -t tmpfs -o size=64k,mode=0700 tmpfs "$disk" || exit 1
  KELVORA_FULL_DISK="$disk" "$1" --gtest_filter="TimelineJournalOnAFullDisk.*"
  status=$?
  umount "$disk"
  rmdir "$disk"
  exit $status
' sh "$tests"
