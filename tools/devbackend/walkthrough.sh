#!/bin/sh
# A pairing, a session and a push against a running kelvora-devbackend, with
# curl alone. BASE names the stand-in (default http://127.0.0.1:54321).
# Every step checks its answer; the script stops at the first surprise.
set -eu

BASE=${BASE:-http://127.0.0.1:54321}
KEY=sb_publishable_kelvoraLocalDevelopmentKey_0001
EMAIL=${EMAIL:-walkthrough@kelvora.local}

# field NAME: the text value of "NAME" in the JSON on stdin.
field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }
expect() {  # expect WHAT TEXT ANSWER
  case "$3" in
    *"$2"*) printf 'ok   %s\n' "$1" ;;
    *) printf 'FAIL %s: wanted %s in\n     %s\n' "$1" "$2" "$3" >&2; exit 1 ;;
  esac
}
now() { date -u -d "@$(( $(date +%s) + $1 ))" +%Y-%m-%dT%H:%M:%S.000Z; }

# 1. The computer asks for a pairing code (signed out: the key alone).
START=$(curl -s "$BASE/functions/v1/pair_device" -H "apikey: $KEY" \
  -H 'Content-Type: application/json' -d '{"action":"start","platform":"linux","name":"walkthrough"}')
CODE=$(echo "$START" | field code)
SECRET=$(echo "$START" | field secret)
expect "start answers a code" '"expires_at"' "$START"

# 2. It polls the code: still waiting.
POLL=$(curl -s "$BASE/functions/v1/pair_device" -H "apikey: $KEY" \
  -d "{\"action\":\"poll\",\"code\":\"$CODE\",\"secret\":\"$SECRET\"}")
expect "poll before approval" '"pending"' "$POLL"

# 3. The phone approves it (the stand-in's /dev/v1 plays the phone).
APPROVE=$(curl -s "$BASE/dev/v1/approve" \
  -d "{\"code\":\"$CODE\",\"email\":\"$EMAIL\",\"username\":\"walker\"}")
expect "phone approves" '"device_id"' "$APPROVE"

# 4. The next poll hands out a one-time sign-in token and the device id.
POLL=$(curl -s "$BASE/functions/v1/pair_device" -H "apikey: $KEY" \
  -d "{\"action\":\"poll\",\"code\":\"$CODE\",\"secret\":\"$SECRET\"}")
expect "poll after approval" '"approved"' "$POLL"
TOKEN_HASH=$(echo "$POLL" | field token_hash)
DEVICE=$(echo "$POLL" | field device_id)

# 5. Sign in with it: a session with access and refresh token.
SIGNIN=$(curl -s "$BASE/auth/v1/verify" -H "apikey: $KEY" -H "Authorization: Bearer $KEY" \
  -H 'X-Supabase-Api-Version: 2024-01-01' \
  -d "{\"token_hash\":\"$TOKEN_HASH\",\"type\":\"magiclink\",\"gotrue_meta_security\":{}}")
expect "verify signs in" '"token_type":"bearer"' "$SIGNIN"
ACCESS=$(echo "$SIGNIN" | field access_token)
AGAIN=$(curl -s "$BASE/auth/v1/verify" -H "apikey: $KEY" -H 'X-Supabase-Api-Version: 2024-01-01' \
  -d "{\"token_hash\":\"$TOKEN_HASH\",\"type\":\"magiclink\"}")
expect "the token is single-use" '"otp_expired"' "$AGAIN"

# rpc NAME ARGS: one database procedure call as the signed-in computer.
rpc() {
  curl -s -w ' HTTP %{http_code}' "$BASE/rest/v1/rpc/$1" -H "apikey: $KEY" \
    -H "Authorization: Bearer $ACCESS" -H 'Content-Type: application/json' \
    -H 'Content-Profile: public' -d "$2"
}

# 6. Bind the sign-in session to the device.
expect "link the device" 'HTTP 204' "$(rpc link_device_session "{\"p_device\":\"$DEVICE\"}")"

# 7. No session yet; then the phone starts one and the next poll returns it.
expect "poll without a session" '"session":null' "$(rpc desktop_poll "{\"p_device\":\"$DEVICE\"}")"
SESSION=$(curl -s "$BASE/dev/v1/sessions" \
  -d "{\"email\":\"$EMAIL\",\"profile\":\"code\",\"minutes\":25}" | field id)
expect "poll with a session" "\"id\":\"$SESSION\"" "$(rpc desktop_poll "{\"p_device\":\"$DEVICE\"}")"

# 8. Push two segments, then the second again, grown: it is stored once.
T0=$(now 0); T1=$(now 3); T2=$(now 5); T3=$(now 9)
expect "push" 'HTTP 204' "$(rpc push_desktop_segments "{\"p_device\":\"$DEVICE\",\"p_session\":\"$SESSION\",
  \"p_segments\":[{\"start_at\":\"$T0\",\"end_at\":\"$T1\",\"state\":\"work\"},
                  {\"start_at\":\"$T1\",\"end_at\":\"$T2\",\"state\":\"distract\"}]}")"
expect "push again" 'HTTP 204' "$(rpc push_desktop_segments "{\"p_device\":\"$DEVICE\",\"p_session\":\"$SESSION\",
  \"p_segments\":[{\"start_at\":\"$T1\",\"end_at\":\"$T3\",\"state\":\"distract\"}]}")"
expect "a malformed push is refused" '"22023"' "$(rpc push_desktop_segments "{\"p_device\":\"$DEVICE\",\"p_session\":\"$SESSION\",
  \"p_segments\":[{\"start_at\":\"$T3\",\"end_at\":\"$T0\",\"state\":\"work\"}]}")"
SEGMENTS=$(curl -s "$BASE/dev/v1/sessions/$SESSION/segments")
expect "stored segments" "{\"start_at\":\"$T1\",\"end_at\":\"$T3\",\"state\":\"distract\"" "$SEGMENTS"
COUNT=$(echo "$SEGMENTS" | grep -o '"start_at"' | wc -l)
expect "two segments, each once" "2" "$COUNT"

# 9. The phone ends the session; the poll reports it ended.
curl -s -X POST -d "" "$BASE/dev/v1/sessions/$SESSION/end" > /dev/null
expect "poll after the end" '"ended_at":"' "$(rpc desktop_poll "{\"p_device\":\"$DEVICE\"}")"
echo "walkthrough done"
