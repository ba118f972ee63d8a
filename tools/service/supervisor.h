// The loop itself: ringsift, the host program and the waits between them,
// one process at a time, and the stops that end them.
//
// No stop is lost: the stopping signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// each unless it was ignored when the loop started) and SIGCHLD are blocked
// from the start and read from a signalfd in the one poll() the loop waits
// in, so a signal that comes before a child is started, while it starts,
// while it runs or during a wait is read there and acted on: nothing is
// started once a stop has come, and a child that runs is sent the same
// signal (ringsift then ends cleanly, its lock removed). A second stop while
// the host program runs kills it. Once the child has ended, the loop ends
// by the signal itself, as a service manager expects of a clean stop.
#pragma once

#include <string>

#include "arguments.h"
#include "error_output.h"

namespace ringsift::loop {

// Runs until a stop, a key or a verdict that it can never work; never returns.
[[noreturn]] void superviseLoop(const LoopSettings& settings, const std::string& ringsift,
                                ErrorOutput& out);

}  // namespace ringsift::loop
