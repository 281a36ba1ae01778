#!/bin/sh
# The core runs without GTK, GDK, WebKitGTK and JavaScriptCore: none of them
# is among the libraries it loads (ldd: NEEDED entries, transitively), while
# the window program loads them all.
# Usage: core_libraries_test.sh CORE WINDOW-PROGRAM
set -eu
core=$1 window=$2
toolkit='lib(gtk-3|gdk-3|webkit2gtk-4\.1|javascriptcoregtk-4\.1)\.so'
libraries() {
  ldd "$1" >"$2" || { echo "FAIL ldd $1" >&2; exit 1; }
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
libraries "$core" "$tmp/core"
libraries "$window" "$tmp/window"
status=0
if grep -E "$toolkit" "$tmp/core" >&2; then
  echo "FAIL the core $core loads the libraries above" >&2
  status=1
fi
for library in gtk-3 gdk-3 webkit2gtk-4.1 javascriptcoregtk-4.1; do
  grep -q "lib$library\.so" "$tmp/window" || {
    echo "FAIL the window program $window does not load lib$library" >&2
    status=1
  }
done
exit $status
