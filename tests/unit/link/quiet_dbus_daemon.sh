#!/bin/sh
# dbus-daemon for dbus-run-session, without its notes on stderr (the file
# limit it cannot raise, each service it starts), which would otherwise show
# in the build's output when the tests are listed. dbus-run-session still
# fails, saying so, when the daemon does not start.
exec dbus-daemon "$@" 2>/dev/null
