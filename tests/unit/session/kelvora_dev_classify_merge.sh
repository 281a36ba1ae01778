#!/usr/bin/env bash
# The classify and merge subcommands of a built kelvora-dev: answers, exit
# codes and the one-line error of a bad input line.
set -uo pipefail
dev=${1:?usage: kelvora_dev_classify_merge.sh PATH-TO-kelvora-dev}
failures=0

# check NAME EXPECTED-STATUS EXPECTED-STDOUT STDIN [SUBCOMMAND]
check() {
  local name=$1 want_status=$2 want_out=$3 input=$4 sub=$5
  local out err status
  err=$(mktemp)
  out=$(printf '%s' "$input" | "$dev" "$sub" 2>"$err")
  status=$?
  if [[ $status != "$want_status" || $out != "$want_out" ]]; then
    echo "FAIL $name: status $status (want $want_status), stdout:"; echo "$out"
    echo "want:"; echo "$want_out"; echo "stderr:"; cat "$err"
    failures=$((failures + 1))
  elif [[ $want_status == 1 ]] && [[ $(wc -l <"$err") != 1 || ! -s $err ]]; then
    echo "FAIL $name: want exactly one error line on stderr, got:"; cat "$err"
    failures=$((failures + 1))
  fi
  rm -f "$err"
}

check "classify states" 0 $'work\ndistract\nidle\nwork\nneutral\nunknown\nunknown\nwork' \
'{"profile":"code","appId":"com.microsoft.vscode","domain":null,"section":null,"title":null}
{"profile":"code","appId":"com.google.chrome","domain":"www.youtube.com","section":"watch","title":null,"idleSec":3.5}
{"profile":"code","appId":"com.microsoft.vscode","domain":null,"section":null,"title":null,"idleSec":86400}

{"profile":"social","appId":"slack.exe","domain":null,"section":null,"title":null,"idleSec":null}
{"profile":"general","appId":"slack.exe","domain":null,"section":null,"title":null}
{"profile":null,"appId":null,"domain":null,"section":null,"title":null}
{"profile":"code","appId":"org.mozilla.firefox"}
{"profile":"writing","appId":"com.google.chrome","domain":"","section":"","title":"Notion - YouTube","idleSec":1.5}
' classify

check "classify stops at a malformed line" 1 "work" \
'{"profile":"code","appId":"code.exe"}
{"profile":"code","appId":
{"profile":"code","appId":"code.exe"}
' classify
check "classify wrong type" 1 "" '{"profile":"code","appId":42}' classify
check "classify wrong idleSec" 1 "" '{"profile":"code","appId":"code.exe","idleSec":"180"}' classify
check "classify not an object" 1 "" '["code","code.exe"]' classify
check "classify invalid UTF-8" 1 "" $'{"profile":"code","appId":"\xff\xfe"}' classify

check "merge timeline" 0 \
'[{"startTs":1000,"endTs":2000,"state":"work"},{"startTs":2000,"endTs":3000,"state":"distract"},{"startTs":9000,"endTs":9000,"state":"idle"}]' \
'{"ts":1000,"state":"work"}
{"ts":2000,"state":"work"}
{"ts":1500,"state":"distract"}
{"ts":3000,"state":"distract"}
{"ts":9000,"state":"idle"}
' merge
check "merge of nothing" 0 "[]" "" merge
check "merge unknown state" 1 "" '{"ts":1000,"state":"working"}' merge
check "merge fractional ts" 1 "" '{"ts":1000.5,"state":"work"}' merge
check "merge ts beyond 64 bits" 1 "" '{"ts":18446744073709551615,"state":"work"}' merge
check "merge missing state" 1 "" '{"ts":1000}' merge
check "merge malformed" 1 "" '{"ts":1000,"state":"work"' merge

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "kelvora-dev classify/merge: all checks passed"
