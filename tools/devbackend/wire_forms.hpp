#pragma once
// The JSON forms of stored records, as the servers answer them.
#include "common/json.hpp"
#include "store.hpp"

namespace kelvora::devbackend {

// The auth server's user object.
Json user_json(const Account& account);

// {"id", "profile", "started_at", "ends_at", "ended_at"} with ISO-8601 times.
Json focus_session_json(const FocusSession& session);

// {"start_at", "end_at", "state", "device_id"}.
Json stored_segment_json(const StoredSegment& stored);

}  // namespace kelvora::devbackend
