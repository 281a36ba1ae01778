#!/bin/sh
# The macOS half (the launch agent, the computer name from scutil, the
# script address source, the macOS browsers card) is built for its tests
# only: neither the core nor the window program defines any of it, while
# each defines code of its own that sits beside it.
# Usage: programs_carry_no_macos_code.sh CORE WINDOW-PROGRAM
set -eu
core=$1 window=$2
macos='kelvora::(shell::macos::|tracker::(ScriptAddressSource|ScriptRunner|browser_script)|screens::browsers_card)'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
check() {
  program=$1 own=$2
  nm -C --defined-only "$program" >"$tmp/symbols" || { echo "FAIL nm $program" >&2; exit 1; }
  if ! grep -q "$own" "$tmp/symbols"; then
    echo "FAIL $program defines no $own: are its symbols there?" >&2
    status=1
  fi
  if grep -E "$macos" "$tmp/symbols" >&2; then
    echo "FAIL $program defines the macOS code above" >&2
    status=1
  fi
}
check "$core" 'kelvora::screens::linux_browsers_card'
check "$window" 'kelvora::window::WebBridge::'
exit $status
