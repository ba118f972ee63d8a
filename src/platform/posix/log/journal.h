// The event log as the rest of the Linux program feeds it (journal.cpp);
// the core's events come through the journal seam, what they become is
// event_log.h's.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

#include "base/exit_code.h"
#include "platform/posix/text/bounded_text.h"
#include "platform/serial.h"

namespace ringsift::platform::posix {

// Opens the --log file for appending; "" when it can be used, else the line
// that says why not.
Message openEventLog(const Path& path);
// This run watches: its events are written from now on, to the log file and
// to standard error when the status screen is not shown.
void startEventLog();
// The device and line settings the port is opened with, for the start event.
void noteLineSettings(std::string_view device, const serial::LineSettings& settings);
// What the modem sent after the watch's last read, as the port closes (the
// reply to the answer string).
void logTextAtClose(std::string_view text);
// The end of the run: the fault (its report line and the explanation, when
// there is a report) and the status, or the signal that ends the process
// when there is one.
void logRunEnd(ExitCode status, std::string_view reportLine, std::string_view reason,
               std::string_view endingSignal);
// Once the screen is gone, by the deadline (monotonic microseconds), on
// standard error: what the screen hid (each word the options ignored, each
// warning), when the events did not go there already, and the log file's
// lines that could not be written.
void reportAfterTheScreen(std::int64_t deadline);

// The event loop's hook: when the log next writes by itself (monotonic
// microseconds, -1 for never), and the call that lets it once that time has
// come. Nothing is due while the watch waits for a first ring, but for a
// moment after the start (the init string's reply) and after caller ID.
std::int64_t eventLogDeadline();
void eventLogTimePassed();

// For the status line and the end of the run: the fields of the latest
// caller-ID event ('number="5551234" name="JOHN DOE"', or ""), and the
// latest event other than modem text, without its time stamp ("ring",
// "outcome call-recognised"), and when it came.
std::string_view lastCallerId();
std::string_view lastEvent();
timespec lastEventTime();

}  // namespace ringsift::platform::posix
