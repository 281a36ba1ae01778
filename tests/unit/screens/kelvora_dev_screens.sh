#!/usr/bin/env bash
# The qr, screen and format subcommands of kelvora-dev, end to end.
# Usage: kelvora_dev_screens.sh PATH_TO_KELVORA_DEV
set -u
dev="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expect_eq() {  # name expected actual
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

# Exit code of a command fed `input`, with its output thrown away.
status_of() {  # input command...
  local input="$1"
  shift
  printf '%s' "$input" | "$@" >/dev/null 2>&1
  echo $?
}

# format: one JSON string per line, in order.
got=$(printf '%s\n' \
  '{"fn":"formatClock","arg":3725.2}' \
  '{"fn":"formatMinutes","arg":5400}' \
  '{"fn":"formatPairingCode","arg":"ABCD1234"}' \
  '{"fn":"formatPairingCode","arg":null}' \
  '{"fn":"countdown","arg":65400}' \
  '{"fn":"countdown","arg":null}' \
  '{"fn":"countdown","arg":1e300}' \
  '{"fn":"totalsSentence","arg":{"work":60,"neutral":5,"distract":0,"unknown":30,"idle":0}}' \
  | "$dev" format)
expect_eq "format" '"1:02:06"
"1 h 30 min"
"ABCD-1234"
"..."
"Code expires in 1:05"
""
"Code expires in 150119987579016:32"
"This computer: 1 min working, 0 min distracted, 1 min grey or idle."' "$got"

for bad in '{"fn":"formatClock","arg":"12"}' '{"fn":"nope","arg":1}' '{"arg":1}' 'not json' \
           '{"fn":"totalsSentence","arg":{"work":1}}'; do
  expect_eq "format rejects $bad" 1 "$(status_of "$bad" "$dev" format)"
done

# screen: the tree as one JSON line.
pairing='{"screen":"pairing","pairing":{"code":"ABCD1234","secret":"s","expiresAt":1000000},"error":null,"now":454600}'
tree=$(printf '%s' "$pairing" | "$dev" screen)
expect_eq "pairing screen" 0 $?
case "$tree" in
  '[{"tag":"div","attrs":{"class":"brand","data-screen":"pairing"}'*'"ABCD-1234"'*'"qr":["#######'*'"Code expires in 9:05"'*) ;;
  *) fail "pairing screen tree: $tree" ;;
esac
linked='{"screen":"linked","account":"@ana","platform":"macos","session":{"leftSec":-3,"now":{"appName":"Notes","domain":"","state":"work"},"totals":{"work":1,"neutral":1,"distract":1,"unknown":1,"idle":0}},"error":null,"autostart":null}'
tree=$(printf '%s' "$linked" | "$dev" screen)
case "$tree" in
  *'"0:00 left"'*'"chip work"'*'"Now: ",{"tag":"bdi","attrs":{},"children":["Notes"]},". Seen only here."'*'"width:25%"'*'"Browsers"'*) ;;
  *) fail "linked screen tree: $tree" ;;
esac
for bad in '{"screen":"other"}' '[]' '{"screen":"pairing","now":"x"}' \
           '{"screen":"pairing","pairing":{"code":5,"expiresAt":1},"now":0}' \
           '{"screen":"linked","account":"a","platform":"linux","autostart":"yes"}' \
           '{"screen":"linked","account":"a","platform":"linux","session":{"leftSec":1,"totals":null}}' '{'; do
  expect_eq "screen rejects $bad" 1 "$(status_of "$bad" "$dev" screen)"
done

# qr: the grid, and a PNG that a real decoder reads back.
content='kelvora://settings/computer?code=Zoë-ключ'
"$dev" qr "$content" --png "$work/qr.png" >"$work/grid.txt"
expect_eq "qr exit" 0 $?
expect_eq "qr rows" 33 "$(wc -l <"$work/grid.txt")"
expect_eq "qr png size" "148,148" "$(identify -format %w,%h "$work/qr.png")"
convert "$work/qr.png" -bordercolor white -border 16 "$work/framed.png"
expect_eq "qr decodes" "$content" "$(zbarimg --quiet --raw -Sbinary "$work/framed.png" 2>/dev/null)"
expect_eq "qr too long" 1 "$(status_of "" "$dev" qr "$(head -c 3000 /dev/zero | tr '\0' a)")"
expect_eq "qr usage" 2 "$(status_of "" "$dev" qr)"
expect_eq "qr unwritable png" 1 "$(status_of "" "$dev" qr x --png "$work/missing/dir/qr.png")"

[ "$failures" -eq 0 ] && echo "kelvora-dev screens: all passed"
exit $((failures > 0))
