#pragma once
// The intervals, waits and time limits of the program in one place, each
// with its unit in its type: the engine, the backend link, the sampler and
// its desktop sources, the idle rule, the shell. (What stays out is listed
// in docs/HACKING.md, with why.) The clocks count milliseconds
// (common/clock.hpp): to_ms() converts where a duration meets them.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kelvora::common {

// A duration as the clocks count it: whole milliseconds.
constexpr int64_t to_ms(std::chrono::milliseconds duration) { return duration.count(); }

// ---- Activity ---------------------------------------------------------------

// How long without keyboard or pointer input turns any state into idle. The
// idle override counts with it, and the idle chip's text is written from it
// (in minutes when it is whole minutes, else in seconds).
inline constexpr std::chrono::seconds IDLE_AFTER{180};
// A longer pause between two samples breaks the timeline (a new segment).
inline constexpr std::chrono::milliseconds MAX_SAMPLE_GAP{5000};

// ---- The sampler (tracker/) -----------------------------------------------

// The pause after every tick, whether or not the tick took a sample.
inline constexpr std::chrono::seconds SAMPLER_TICK_SLEEP{1};
// A tab probe's result younger than this many whole seconds is reused.
inline constexpr std::chrono::seconds PROBE_REUSE{2};
// How long a browser that refused control is left alone.
inline constexpr std::chrono::seconds DENIAL_BACKOFF{600};
// On X11, an idle time this long or longer is followed by an alarm on the
// server's idle counter, not asked for every tick (x11_idle_watch.hpp).
inline constexpr std::chrono::seconds X11_IDLE_ALARM_FROM{5};

// ---- The Linux desktop sources (tracker/linux/) ---------------------------
// The sampler thread waits for each of these calls, so each is bounded: a
// desktop or a browser that hangs holds a tick for no longer.

// A call to the desktop on the session bus (GNOME Shell, Mutter, KWin).
inline constexpr std::chrono::milliseconds SESSION_BUS_CALL_TIMEOUT{500};
// How long turning tracking on or unlinking waits for GNOME's settings
// service to confirm a write; the write goes on after that.
inline constexpr std::chrono::milliseconds SETTINGS_WRITE_WAIT{2000};
// A call to a browser over the accessibility bus: one that does not answer
// within this is taken as not answering.
inline constexpr std::chrono::milliseconds ACCESSIBILITY_CALL_TIMEOUT{800};
// Asking org.a11y.Bus on the session bus for the accessibility bus's address.
inline constexpr std::chrono::milliseconds ACCESSIBILITY_BUS_ADDRESS_TIMEOUT{3200};
// Reading or turning on the accessibility switch.
inline constexpr std::chrono::milliseconds ACCESSIBILITY_SWITCH_TIMEOUT{2000};
// The longest wait for the Wayland compositor to answer a round trip (the
// first one, for its globals, among them): one that does not answer within
// this is taken as lost, and found again like any lost connection. It
// allows for a compositor that is only slow (GNOME Shell 43 under load
// stops answering for 25 s now and then).
inline constexpr std::chrono::seconds WAYLAND_ANSWER_LIMIT{60};
// After a failed or lost connection to a display server or compositor, the
// next try comes no sooner than this.
inline constexpr std::chrono::seconds RECONNECT_INTERVAL{5};
// The Wayland idle notification's timeout: the idle time it reports is
// counted from when it fired minus this.
inline constexpr std::chrono::milliseconds IDLE_NOTIFICATION_TIMEOUT{1000};
// Mutter's idle watch: it fires after this long without input, and the
// source then counts the idle time from this long before and watches for
// the input that ends it.
inline constexpr std::chrono::milliseconds MUTTER_IDLE_WATCH{1000};
// How long a new KWin script is given to report the active window first.
inline constexpr std::chrono::milliseconds KWIN_FIRST_REPORT_WAIT{300};

// ---- The engine loop (session/) -------------------------------------------

inline constexpr std::chrono::seconds TICK_INTERVAL{1};
// While the sampler runs in the engine's process, each of its samples
// brings the engine's tick (one wake-up a second for both); the engine's
// own timer then waits this much longer, for a sampler tick that is late.
// A sample sooner than half a TICK_INTERVAL after a tick waits for that half.
inline constexpr std::chrono::milliseconds SAMPLE_TICK_GRACE{250};
inline constexpr std::chrono::seconds POLL_INTERVAL{5};
// A running session's segments go to the backend this often (the README's
// "every five seconds").
inline constexpr std::chrono::seconds PUSH_INTERVAL{5};
// A failed or refused start of pairing is tried again this long after it began.
inline constexpr std::chrono::seconds PAIRING_RETRY{10};
// A timeline journal older than this is not pushed again (the backend's
// sessions are over by then) and is deleted; an unsent timeline is given up
// after as long.
inline constexpr std::chrono::hours JOURNAL_MAX_AGE{24};
// A journal read back holds only segments from JOURNAL_MAX_AGE ago to now,
// on the server's clock, give or take this (how far this computer's clock
// may be from the server's).
inline constexpr std::chrono::hours JOURNAL_CLOCK_SLACK{24};
// An unsent timeline is pushed again after PUSH_INTERVAL, doubling up to
// this, until the backend takes it or refuses it for good.
inline constexpr std::chrono::minutes UNSENT_MAX_BACKOFF{5};
// A sample this much before the timeline's end means the wall clock was set back.
inline constexpr std::chrono::seconds WALL_STEP_BACK{3};
// A poll's measured server offset this far from the recording's starts a
// new run of the timeline with it (the clock was set, or was wrong).
inline constexpr std::chrono::seconds OFFSET_FOLLOW_MIN{2};
// A poll answered within this measures the server offset well enough to
// replace an earlier measurement; a slower one is used only while there is none.
inline constexpr std::chrono::seconds OFFSET_TRUSTED_ROUND_TRIP{2};
// The run of the timeline that such a step starts begins at least this long
// after the end of the run before it, so that the two never overlap.
inline constexpr std::chrono::seconds NEW_RUN_MIN_GAP{1};

// The growing end of a journaled timeline gets a journal line once it has
// grown this much since its last one (a new segment or a change of state
// gets one at once), so a crash loses at most this much of the growing end,
// plus the sample and tick the journal lags the sampler by.
inline constexpr std::chrono::seconds JOURNAL_GROWTH_LINE_EVERY{5};
// At most this many segments go in one push; the rest follow in further
// pushes of the same round, oldest first.
inline constexpr std::size_t MAX_SEGMENTS_PER_PUSH = 1000;

// ---- The backend link (link/) ---------------------------------------------

// Every request of the engine thread's backend client ends within this, so a
// stalled server never holds the engine thread (or a queued action) for long.
inline constexpr std::chrono::seconds ENGINE_REQUEST_TIME_LIMIT{10};
// The transport's own limits, for a request that names none.
inline constexpr std::chrono::seconds HTTP_CONNECT_TIMEOUT{10};
inline constexpr std::chrono::seconds HTTP_TOTAL_TIMEOUT{30};
// A database read's retries wait at most this long each.
inline constexpr std::chrono::seconds MAX_GET_BACKOFF{30};
// A server's Retry-After is honoured up to this long; a larger value must
// not stall the engine thread for longer.
inline constexpr std::chrono::seconds MAX_RETRY_AFTER{30};

// A stored session is refreshed before use when less than this is left.
inline constexpr std::chrono::seconds REFRESH_MARGIN{90};
inline constexpr std::chrono::seconds AUTO_REFRESH_INTERVAL{30};
// One refresh attempt ends within this, so that the retry after a stalled
// attempt still lands inside the server's 10 s reuse interval of the token
// that the stalled attempt may have rotated.
inline constexpr std::chrono::seconds REFRESH_ATTEMPT_TIME_LIMIT{8};
// A refresh that failed is answered again without a request for this long;
// one that got no answer at all (no connection, a time-out) for the shorter
// time. An answer that asks to wait (5xx, 429) is held the whole minute.
inline constexpr std::chrono::seconds REFRESH_FAILURE_MEMORY{60};
inline constexpr std::chrono::seconds REFRESH_PASSING_FAILURE_MEMORY{5};
// A refresh is retried while the auth server cannot answer, within this
// window, waiting first this long and twice as long each time after.
inline constexpr std::chrono::seconds REFRESH_RETRY_WINDOW{30};
inline constexpr std::chrono::milliseconds REFRESH_FIRST_BACKOFF{200};
// A token stored by a refresh this recently is used as it is by every later
// need (the ticker's, a call's), instead of being rotated again at once.
inline constexpr std::chrono::seconds FRESH_TOKEN{5};
// A running transfer is looked at again at least this often (its own time
// limits end it; this only bounds one wait for its sockets).
inline constexpr std::chrono::milliseconds HTTP_POLL_SLICE{1000};
// Asking the session bus whether the desktop's secret store runs.
inline constexpr std::chrono::milliseconds SECRET_SERVICE_CALL_TIMEOUT{2000};

// ---- The clocks (common/clock.hpp) -----------------------------------------

// A long sleep of the system clock is slept in slices this long, so that a
// stop request is seen within one.
inline constexpr std::chrono::milliseconds CLOCK_SLEEP_SLICE{100};

// ---- The shell (shell/) ----------------------------------------------------

// How long a tray host may take to take the tray item at start before the
// window says that no tray shows it.
inline constexpr std::chrono::seconds TRAY_HOST_PATIENCE{2};
// A window process still there this long after its channel was closed is killed.
inline constexpr std::chrono::seconds WINDOW_END_GRACE{5};
// Complaints of one kind (a bad line from the window process) are counted
// in windows this long: a few are written in each, the rest only counted.
inline constexpr std::chrono::seconds COMPLAINT_WINDOW{60};
// Asking systemd-hostnamed for the computer's pretty name.
inline constexpr std::chrono::milliseconds HOSTNAMED_TIMEOUT{1000};

}  // namespace kelvora::common
