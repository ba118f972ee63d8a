// The run's state (base/run_state.h) is kept here, in the part of the core
// that every program built from it links and every layer may reach.
#include "base/run_state.h"

namespace ringsift {

namespace {
// Constant-initialised (all zero), so that no start-up code is needed.
constinit RunState theRunState;
}  // namespace

RunState& runState() {
  return theRunState;
}

void startRunAfresh() {
  theRunState = RunState{};
}

}  // namespace ringsift
